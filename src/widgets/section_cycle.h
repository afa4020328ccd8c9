#pragma once

#include "models/playlist.h"
#include "platform/scheduler.h"
#include "platform/video_player.h"
#include "widgets/overlay_box_model.h"
#include "widgets/turn_record.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pantalla {

// How long the element stays on show by its timer; none for a video, which
// ends its own turn. Zero or less passes the element over at once.
[[nodiscard]] std::optional<std::chrono::milliseconds> timedTurnOf(const ElementItem& element);
// The highest count of seconds a cycle of `totalDuration` reaches: the tick
// restarts a cycle only once its count has passed the total, and counts from 0.
[[nodiscard]] std::int64_t lastCycleSecond(std::int64_t totalDuration);

// The state of a section player, as decisions: which element of the playlist is
// on show, the element's timer, and a one-second tick that counts the seconds of
// the cycle; the video elements' players; and, at each build, the description of
// the view that SectionPlayer.qml draws. It knows no window: its owner builds it
// when `buildRequested` asks, at the next frame.
class SectionCycle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each section player owns its cycle")
    Q_PROPERTY(qint64 currentIndex READ currentIndex NOTIFY cycleChanged FINAL)
    Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY cycleChanged FINAL)
    Q_PROPERTY(bool videoFailed READ videoFailed NOTIFY cycleChanged FINAL)
    Q_PROPERTY(bool isVertical READ isVertical NOTIFY viewChanged FINAL)
    Q_PROPERTY(ContentKind contentKind READ contentKind NOTIFY viewChanged FINAL)
    Q_PROPERTY(QUrl pictureSource READ pictureSource NOTIFY viewChanged FINAL)
    Q_PROPERTY(pantalla::OverlayBoxModel* overlays READ overlays CONSTANT FINAL)
    Q_PROPERTY(QList<QUrl> precacheSources READ precacheSources NOTIFY precacheSourcesChanged FINAL)
    Q_PROPERTY(QString weatherText READ weatherText CONSTANT FINAL)
    Q_PROPERTY(
        pantalla::VideoPlayer* videoController READ videoController NOTIFY videoChanged FINAL)
    Q_PROPERTY(VideoContent videoContent READ videoContent NOTIFY videoChanged FINAL)
    Q_PROPERTY(QSizeF videoBox READ videoBox NOTIFY videoChanged FINAL)

public:
    // What fills the section under its overlays.
    enum class ContentKind { None, Picture, Video, Clock, Weather };
    Q_ENUM(ContentKind)
    // What a video element shows: nothing, the failure icon, or the picture of
    // the current player in a box of `videoBox` stretched over the section.
    enum class VideoContent { NoVideo, VideoFailureIcon, VideoPicture };
    Q_ENUM(VideoContent)

    // How long the failure icon stays before the cycle moves on.
    static constexpr std::chrono::seconds kVideoFailurePause{2};
    // How long a video may take to open before its start counts as failed, so a
    // backend that never answers cannot hold the section on one element.
    static constexpr std::chrono::seconds kVideoOpeningLimit{20};
    // How long a video on show may go without its position moving on before it
    // counts as failed, so a stream that breaks off cannot hold the section
    // either. Long enough for a slow network to fill its buffer again.
    static constexpr std::chrono::seconds kVideoStallLimit{10};

    // Written whenever a build finds the index beyond a shortened playlist.
    static const QString kResetLine;
    // 25 °C and a sun, shown with its emoji presentation.
    static const QString kWeatherText;

    explicit SectionCycle(QObject* parent = nullptr);
    ~SectionCycle() override;
    SectionCycle(const SectionCycle&) = delete;
    SectionCycle& operator=(const SectionCycle&) = delete;

    // The setting handed over by the canvas; a new playlist takes effect at the next build.
    void setPlaylist(std::shared_ptr<const Playlist> playlist);
    [[nodiscard]] const std::shared_ptr<const Playlist>& playlist() const { return m_playlist; }
    // Where media without a cached copy is read from: the media store's address.
    [[nodiscard]] const QUrl& mediaBaseUrl() const { return m_mediaBaseUrl; }
    void setMediaBaseUrl(const QUrl& url);
    // Whether the display's template stands on its side, which turns a video's box.
    void setVertical(bool vertical);
    // The document's name for the section, which its play records carry.
    void setSectionId(const QString& id) { m_sectionId = id; }
    [[nodiscard]] const QString& sectionId() const { return m_sectionId; }
    // Where each turn that ends is reported; none: nowhere.
    void setPlayReport(PlayReport* report) { m_turnRecord.setReport(report); }
    // The section's box, which the overlays are placed in.
    void setSectionSize(QSizeF size);
    [[nodiscard]] QSizeF sectionSize() const { return m_sectionSize; }

    [[nodiscard]] std::int64_t currentIndex() const { return m_currentIndex; }
    [[nodiscard]] std::int64_t elapsedSeconds() const { return m_elapsedSeconds; }
    [[nodiscard]] bool videoFailed() const { return m_videoFailed; }
    [[nodiscard]] bool isVertical() const { return m_isVertical; }
    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    [[nodiscard]] bool hasElementTimer() const { return m_elementTimer != nullptr; }

    [[nodiscard]] ContentKind contentKind() const { return m_contentKind; }
    [[nodiscard]] const QUrl& pictureSource() const { return m_pictureSource; }
    [[nodiscard]] OverlayBoxModel* overlays() { return &m_overlays; }
    [[nodiscard]] const QList<QUrl>& precacheSources() const { return m_precacheSources; }
    [[nodiscard]] QString weatherText() const { return kWeatherText; }
    // The section's current video player: the latest one handed over.
    [[nodiscard]] VideoPlayer* videoController() const { return m_videoController.get(); }
    [[nodiscard]] VideoContent videoContent() const { return m_videoContent; }
    // The player's natural size, width and height swapped for a vertical template.
    [[nodiscard]] QSizeF videoBox() const { return m_videoBox; }

    // Starts the tick and arms element 0; runs once, when the player is first placed.
    void start();
    // Arms the current element: its timer, or the video start for a video.
    void startTimerOrVideo();
    // Moves on by one element, wrapping to the first, which begins a new cycle.
    void nextElement();
    // Restarts the cycle at the first element.
    void reset();
    // Has the current and the next local picture decoded ahead of their turn.
    void precacheCurrentImage();
    // Describes the view from the current state.
    void build();
    // Cancels the timers and lets go of the video; later calls change nothing.
    void dispose();
    // The current player's listener: at the end of the video, moves the cycle on.
    void checkVideoEnd();

Q_SIGNALS:
    void playlistChanged();
    void cycleChanged();
    void viewChanged();
    void precacheSourcesChanged();
    void videoChanged();
    // A state change with a redraw: the view wants a build at its next frame.
    void buildRequested();
    // The tick counted a second. Only the overlays can change with it, so a
    // view builds at once rather than asking for a frame.
    void secondCounted();

private:
    void tick();
    // Starts the current video element without waiting; its end moves the cycle on.
    void initVideoPlayer();
    QCoro::Task<> startVideo();
    // Whether a start that began in `self` finds it gone or disposed of.
    [[nodiscard]] static bool outlived(const QPointer<SectionCycle>& self);
    // Whether the cycle came back to the video it shows, which then serves this turn too.
    bool keepVideoOnShow(const QUrl& source);
    void handOver(VideoPlayerPtr player, const QUrl& source, const QString& name);
    // The current player's report: its end, or its breaking off while on show.
    void watchVideoOnShow();
    // Whether the element on show waits for the current player: handed over for
    // this turn, neither ended nor failed.
    [[nodiscard]] bool isVideoOnShow() const;
    void armStallGuard();
    void failVideoOnShow(const QString& why);
    // Shows the failure sign and moves on after a pause; the turn on show is
    // recorded as failed for `why` when the failure is its own.
    void failVideoElement(const QString& why, bool ofTurnOnShow);
    // Lets go of the section's video players: the current one and those starting.
    void releaseVideoPlayer();
    void describeVideo();
    void requestBuild();
    // Puts element `index` on show; the turn that ends is cut short for
    // `cutReason`, or ended as it went when none is given.
    void setCycle(std::int64_t index, std::int64_t elapsed, const char* cutReason = nullptr);
    void advance(const char* cutReason);
    void beginTurnRecord();
    [[nodiscard]] const ElementItem* currentElement() const;
    [[nodiscard]] std::size_t elementCount() const;
    [[nodiscard]] std::int64_t totalDuration() const;
    [[nodiscard]] std::vector<OverlayBox> currentOverlayBoxes();
    void reportUnreadableColor(const QString& failure);

    std::shared_ptr<const Playlist> m_playlist;
    QUrl m_mediaBaseUrl;
    QSizeF m_sectionSize;

    std::int64_t m_currentIndex = 0;
    std::int64_t m_elapsedSeconds = 0;
    TimerHandle m_elementTimer;
    TimerHandle m_overlayTimer;
    bool m_videoFailed = false;
    bool m_isVertical = false;
    bool m_started = false;
    bool m_disposed = false;

    ContentKind m_contentKind = ContentKind::None;
    QUrl m_pictureSource;
    OverlayBoxModel m_overlays{this};
    QList<QUrl> m_precacheSources;
    QSet<QString> m_reportedFailures;
    QString m_sectionId;
    TurnRecord m_turnRecord;

    // Counts the changes of the element on show, so that a player knows whether
    // it was started for the element now on show.
    std::uint64_t m_turn = 0;
    VideoPlayerPtr m_videoController;
    QUrl m_videoSource;
    QString m_videoName;                       // the element's value, for the diagnostic log
    std::optional<std::uint64_t> m_videoTurn;  // the turn the current player serves, if any
    TimerHandle m_stallGuard;
    VideoPlayer::Microseconds m_lastPosition{0};
    // Video starts that have not reached their hand-over, and the turn each serves.
    struct StartingVideo {
        QPointer<VideoPlayer> player;
        QUrl source;
        std::uint64_t turn = 0;
    };
    std::vector<StartingVideo> m_startingVideos;
    // The moves on after failed starts; kept only so that they end with the section.
    struct DelayedCall {
        TimerHandle timer;
        std::shared_ptr<bool> done;
    };
    std::vector<DelayedCall> m_delayedCalls;
    VideoContent m_videoContent = VideoContent::NoVideo;
    QSizeF m_videoBox;
    const VideoPlayer* m_shownPlayer = nullptr;  // whose picture the description shows
};

}  // namespace pantalla

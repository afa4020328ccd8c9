#pragma once

#include "models/playlist.h"
#include "platform/scheduler.h"
#include "platform/video_player.h"
#include "providers/display_provider.h"
#include "widgets/overlay_box_model.h"
#include "widgets/playlist_ref.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QSizeF>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <vector>

namespace pantalla {

// The player of one section: shows the elements of its playlist one at a time in
// an endless cycle and the text overlays above them. It owns the cycle (which
// element is on show, the element's timer, and a one-second tick that counts the
// seconds of the cycle) and describes the view at each build; SectionPlayer.qml
// draws that description.
class SeccionWidget : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::PlaylistRef playlist READ playlistRef WRITE setPlaylistRef NOTIFY
                   playlistChanged FINAL)
    Q_PROPERTY(pantalla::DisplayProvider* provider READ provider WRITE setProvider NOTIFY
                   providerChanged FINAL)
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

    // Written whenever a build finds the index beyond a shortened playlist.
    static const QString kResetLine;
    // 25 °C and a sun, shown with its emoji presentation.
    static const QString kWeatherText;

    explicit SeccionWidget(QQuickItem* parent = nullptr);
    ~SeccionWidget() override;
    SeccionWidget(const SeccionWidget&) = delete;
    SeccionWidget& operator=(const SeccionWidget&) = delete;

    // The setting handed over by the canvas; a new playlist takes effect at the next build.
    void setPlaylist(std::shared_ptr<const Playlist> playlist);
    [[nodiscard]] PlaylistRef playlistRef() const { return {m_playlist}; }
    void setPlaylistRef(const PlaylistRef& playlist) { setPlaylist(playlist.playlist); }
    [[nodiscard]] DisplayProvider* provider() const { return m_provider; }
    void setProvider(DisplayProvider* provider);

    [[nodiscard]] std::int64_t currentIndex() const { return m_currentIndex; }
    [[nodiscard]] std::int64_t elapsedSeconds() const { return m_elapsedSeconds; }
    [[nodiscard]] bool videoFailed() const { return m_videoFailed; }
    [[nodiscard]] bool isVertical() const { return m_isVertical; }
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
    // Describes the view from the current state; the next frame draws it.
    void build();
    // Cancels the timers and lets go of the video; later calls change nothing.
    void dispose();
    // The current player's listener: at the end of the video, moves the cycle on.
    void checkVideoEnd();

Q_SIGNALS:
    void playlistChanged();
    void providerChanged();
    void cycleChanged();
    void viewChanged();
    void precacheSourcesChanged();
    void videoChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void tick();
    void buildForCount();
    // Starts the current video element without waiting; its end moves the cycle on.
    void initVideoPlayer();
    QCoro::Task<> startVideo();
    // Whether a start that began in `self` finds it gone or disposed of.
    [[nodiscard]] static bool outlived(const QPointer<SeccionWidget>& self);
    void handOver(VideoPlayerPtr player);
    void failVideoStart();
    // Lets go of the section's video players: the current one and those starting.
    void releaseVideoPlayer();
    void describeVideo();
    // Asks for a build at the next frame; several requests give one build.
    void requestBuild();
    void refreshIsVertical();
    void setCycle(std::int64_t index, std::int64_t elapsed);
    [[nodiscard]] const ElementItem* currentElement() const;
    // Where media without a cached copy is read from: the holder's media store.
    [[nodiscard]] QUrl mediaBaseUrl() const;
    [[nodiscard]] std::size_t elementCount() const;
    [[nodiscard]] std::int64_t totalDuration() const;
    [[nodiscard]] std::vector<OverlayBox> currentOverlayBoxes();
    void reportUnreadableColor(const QString& failure);

    std::shared_ptr<const Playlist> m_playlist;
    QPointer<DisplayProvider> m_provider;

    std::int64_t m_currentIndex = 0;
    std::int64_t m_elapsedSeconds = 0;
    TimerHandle m_elementTimer;
    TimerHandle m_overlayTimer;
    bool m_videoFailed = false;
    bool m_isVertical = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_buildRequested = false;  // a polish is pending: the next frame builds

    ContentKind m_contentKind = ContentKind::None;
    QUrl m_pictureSource;
    OverlayBoxModel m_overlays{this};
    QList<QUrl> m_precacheSources;
    QSet<QString> m_reportedFailures;

    VideoPlayerPtr m_videoController;
    // Players of video starts that have not reached their hand-over.
    QList<QPointer<VideoPlayer>> m_startingPlayers;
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

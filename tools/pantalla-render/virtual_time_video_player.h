#pragma once

#ifndef Q_MOC_RUN  // moc cannot parse the coroutine headers
#include "platform/completion.h"
#endif
#include "platform/manual_scheduler.h"
#include "platform/video_player.h"

#include <QMediaPlayer>
#include <QVideoSink>

#include <memory>
#include <optional>

namespace pantalla::render {

// A video player on virtual time, over the player's own video backend: it
// opens the media as the screen does, but plays by the scheduler's clock. Its
// end comes when the scheduler has run its duration, and its picture is the one
// the backend decodes at the present moment, found by seeking there while paused.
class VirtualTimeVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    VirtualTimeVideoPlayer(QUrl source, ManualScheduler& time, QObject* parent = nullptr);
    ~VirtualTimeVideoPlayer() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> play() override;
    void release() override;

    [[nodiscard]] const QUrl& source() const { return m_source; }
    // Opening, or waiting for the picture of a seek.
    [[nodiscard]] bool isBusy() const;
    // Asks the backend for the picture of the present moment; busy until it comes.
    void seekToPresent();
    // Stops waiting for a picture the backend does not give.
    void giveUpWaiting() { m_awaitingPicture = false; }

private:
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onError(const QString& text);
    void onPicture(const QVideoFrame& frame);
    void reachEnd();
    // Tells the listeners where the media stands now, as a backend does while it plays.
    void reportProgress();
    // Where the media stands at the scheduler's present moment.
    [[nodiscard]] Microseconds presentPosition() const;

    QUrl m_source;
    ManualScheduler& m_time;
    QMediaPlayer* m_player;
    QVideoSink m_sink;
    std::unique_ptr<Completion> m_opening;
    std::optional<std::chrono::milliseconds> m_playingSince;  // virtual time at position 0
    TimerHandle m_end;
    TimerHandle m_progress;
    qint64 m_shownMs = 0;  // the backend's position of the picture asked for last
    bool m_awaitingPicture = false;
};

}  // namespace pantalla::render

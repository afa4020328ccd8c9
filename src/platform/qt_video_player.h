#pragma once

#ifndef Q_MOC_RUN  // moc cannot parse the coroutine headers
#include "platform/completion.h"
#endif
#include "platform/video_player.h"

#include <QMediaPlayer>
#include <QVideoSink>

class QAudioOutput;

namespace pantalla {

// The size of the pictures of the media `player` has opened; empty when unknown.
[[nodiscard]] QSizeF naturalSizeOf(const QMediaPlayer& player);

// The player over QtMultimedia: a QMediaPlayer with its own audio output and a
// video sink whose pictures are kept for the drawing surface (VideoSurface.qml).
class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    explicit QtVideoPlayer(QUrl source, QObject* parent = nullptr);
    ~QtVideoPlayer() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> play() override;
    void release() override;

private:
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    void onPlaybackState(QMediaPlayer::PlaybackState state);
    void finishOpening();
    void onPosition(qint64 milliseconds);

    QUrl m_source;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoSink m_sink;
    std::unique_ptr<Completion> m_opening;
};

}  // namespace pantalla

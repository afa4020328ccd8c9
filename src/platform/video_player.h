#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVideoFrame>
#ifndef Q_MOC_RUN  // moc cannot parse the coroutine headers
#include <qcorotask.h>
#endif

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace pantalla {

// A player request that could not be carried out.
class VideoPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VideoPlayer;

// Dropping a player releases it; the object itself goes at the next turn of the
// event loop, so a player may be dropped from inside one of its own reports.
struct VideoPlayerDeleter {
    void operator()(VideoPlayer* player) const;
};
using VideoPlayerPtr = std::unique_ptr<VideoPlayer, VideoPlayerDeleter>;

// What a section needs of a media player: open one video, mute it, play it once
// and hear about every change of its state. Made for a local file or a network
// address; creating one does not open the media yet. Muted players mix with any
// other sound, and on the desktop there is no background state to pause in.
class VideoPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are made by the section player.")
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged FINAL)
    Q_PROPERTY(QSizeF naturalSize READ naturalSize NOTIFY stateChanged FINAL)

public:
    using Factory = std::function<VideoPlayerPtr(const QUrl& source)>;
    using Microseconds = std::chrono::microseconds;

    // A new player for `source` (a file URL or a network address), made by the
    // installed factory (PlayerHooks), else by QtMultimedia.
    [[nodiscard]] static VideoPlayerPtr create(const QUrl& source);

    // Opens the media. Finishes once its duration and natural size are known and
    // the player reports itself initialised at position 0; throws VideoPlayerError
    // when the media cannot be opened or the player is released meanwhile.
    virtual QCoro::Task<> initialize() = 0;
    // Volume in [0.0, 1.0].
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> setLooping(bool looping) = 0;
    // Plays; from a position equal to the duration it first goes back to 0.
    virtual QCoro::Task<> play() = 0;
    // Stops the player and frees its media at once; later calls do nothing.
    // Requests still pending fail.
    virtual void release() = 0;

    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] Microseconds position() const { return m_position; }
    [[nodiscard]] Microseconds duration() const { return m_duration; }
    [[nodiscard]] QSizeF naturalSize() const { return m_naturalSize; }
    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] bool isReleased() const { return m_released; }
    // Why the player fell into its error state, as the backend put it; empty when unknown.
    [[nodiscard]] const QString& errorText() const { return m_errorText; }
    // The latest picture decoded; kept after the end and after release.
    [[nodiscard]] const QVideoFrame& picture() const { return m_picture; }

    // Calls `callback` after every change of state (initialised, playing or
    // paused, buffering, position, end reached, error) until detached or until
    // `listener` is destroyed. One callback per listener.
    void attachListener(QObject* listener, std::function<void()> callback);
    // Does nothing for a listener that is not attached.
    void detachListener(QObject* listener);
    [[nodiscard]] bool hasListener(const QObject* listener) const;

Q_SIGNALS:
    void stateChanged();
    void pictureChanged();

protected:
    explicit VideoPlayer(QObject* parent = nullptr) : QObject(parent) {}

    // Subclasses change the state through these, then call notifyListeners().
    void setOpened(Microseconds duration, QSizeF naturalSize);
    void setPosition(Microseconds position);
    void setPlaying(bool playing) { m_playing = playing; }
    // The end: paused, at a position exactly equal to the duration.
    void setEnded();
    // Not initialised, duration and position 0.
    void setErrorState(const QString& why);
    void setReleased();
    void setPicture(const QVideoFrame& picture);
    void notifyListeners() { Q_EMIT stateChanged(); }

private:
    bool m_initialized = false;
    bool m_playing = false;
    bool m_released = false;
    Microseconds m_position{0};
    Microseconds m_duration{0};
    QSizeF m_naturalSize;
    QString m_errorText;
    QVideoFrame m_picture;
    std::map<QObject*, QMetaObject::Connection, std::less<>> m_listeners;
};

}  // namespace pantalla

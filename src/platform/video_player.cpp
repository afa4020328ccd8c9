/*
 * Keeps the state shared by the player backends and tells listeners about it. The state setters
 * only store values; stateChanged goes out when a subclass calls notifyListeners() after them,
 * while setPicture() emits its own signal.
 */
#include "platform/video_player.h"

#include "platform/player_hooks.h"
#include "platform/qt_video_player.h"

#include <algorithm>

namespace pantalla {

void VideoPlayerDeleter::operator()(VideoPlayer* player) const {
    // Releasing first stops the media at once; the object itself waits for the event loop, as one
    // of its own signals may still be running.
    player->release();
    player->deleteLater();
}

VideoPlayerPtr VideoPlayer::create(const QUrl& source) {
    if (const auto& factory = PlayerHooks::current().videoPlayers) {
        return factory(source);
    }
    return VideoPlayerPtr(new QtVideoPlayer(source));
}

void VideoPlayer::attachListener(QObject* listener, std::function<void()> callback) {
    // Without this a second attach would leave the first connection live and both callbacks
    // running.
    detachListener(listener);
    // Qt disconnects a destroyed listener by itself.
    m_listeners[listener] =
        connect(this, &VideoPlayer::stateChanged, listener, std::move(callback));
}

void VideoPlayer::detachListener(QObject* listener) {
    const auto found = m_listeners.find(listener);
    if (found != m_listeners.end()) {
        disconnect(found->second);
        m_listeners.erase(found);
    }
}

bool VideoPlayer::hasListener(const QObject* listener) const {
    return m_listeners.contains(listener);
}

void VideoPlayer::setOpened(Microseconds duration, QSizeF naturalSize) {
    m_initialized = true;
    m_duration = std::max(duration, Microseconds{0});
    m_naturalSize = naturalSize;
    m_position = Microseconds{0};
}

void VideoPlayer::setPosition(Microseconds position) {
    // setOpened() keeps the duration at 0 or more, as clamp needs; before opening it is 0, which
    // holds the position at 0.
    m_position = std::clamp(position, Microseconds{0}, m_duration);
}

void VideoPlayer::setEnded() {
    m_playing = false;
    m_position = m_duration;
}

void VideoPlayer::setErrorState(const QString& why) {
    m_errorText = why;
    m_initialized = false;
    m_playing = false;
    m_duration = Microseconds{0};
    m_position = Microseconds{0};
}

void VideoPlayer::setReleased() {
    m_released = true;
    m_playing = false;
}

void VideoPlayer::setPicture(const QVideoFrame& picture) {
    if (picture.isValid()) {
        m_picture = picture;
        Q_EMIT pictureChanged();
    }
}

}  // namespace pantalla

/*
 * Relays the player's pictures to the sink: the latest one when either end is replaced, then each
 * new one the player reports.
 */
#include "platform/video_frame_feed.h"

namespace pantalla {

void VideoFrameFeed::setPlayer(VideoPlayer* player) {
    if (player == m_player) {
        return;
    }
    // Otherwise the former player's reports would still set pictures from the new one.
    disconnect(m_pictures);
    m_player = player;
    if (player != nullptr) {
        m_pictures =
            connect(player, &VideoPlayer::pictureChanged, this, &VideoFrameFeed::pushPicture);
    }
    pushPicture();
    Q_EMIT playerChanged();
}

void VideoFrameFeed::setSink(QVideoSink* sink) {
    if (sink == m_sink) {
        return;
    }
    m_sink = sink;
    pushPicture();
    Q_EMIT sinkChanged();
}

void VideoFrameFeed::pushPicture() {
    if (m_player && m_sink && m_player->picture().isValid()) {
        m_sink->setVideoFrame(m_player->picture());
    }
}

}  // namespace pantalla

#pragma once

#include "platform/video_player.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVideoSink>

namespace pantalla {

// Hands a player's pictures to a drawing surface's sink (a VideoOutput's
// videoSink). Switching to a player that has no picture yet leaves the surface
// on the picture it has, so a hand-over between players shows no empty frame.
class VideoFrameFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::VideoPlayer* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(QVideoSink* sink READ sink WRITE setSink NOTIFY sinkChanged FINAL)

public:
    explicit VideoFrameFeed(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] VideoPlayer* player() const { return m_player; }
    void setPlayer(VideoPlayer* player);
    [[nodiscard]] QVideoSink* sink() const { return m_sink; }
    void setSink(QVideoSink* sink);

Q_SIGNALS:
    void playerChanged();
    void sinkChanged();

private:
    void pushPicture();

    QPointer<VideoPlayer> m_player;
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_pictures;
};

}  // namespace pantalla

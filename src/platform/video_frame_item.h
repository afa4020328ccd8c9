#pragma once

#include "platform/video_frame_converter.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>

namespace pantalla {

// Where a `picture` of that size lies when fitted inside `bounds`: aspect ratio
// kept, centred, the bands left over on the two sides.
[[nodiscard]] QRectF fittedRect(QSizeF picture, const QRectF& bounds);

// Draws the frames given to its sink, fitted inside the item with the aspect
// ratio kept and centred, the bands transparent. Qt Quick's software scene
// graph draws nothing of a VideoOutput; this item draws there instead. Each
// frame is converted off the GUI thread to the size it covers on the screen,
// so the scene graph draws it pixel for pixel.
class VideoFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT FINAL)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureChanged FINAL)

public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QVideoSink* videoSink() { return &m_sink; }
    // The picture drawn now, in device pixels: what the frame covers on the screen.
    [[nodiscard]] QSize pictureSize() const { return m_picture.size(); }
    // Whether the picture of the latest frame is still being made.
    [[nodiscard]] bool isConverting() const { return m_converter.isBusy(); }

Q_SIGNALS:
    void pictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void showFrame(const QVideoFrame& frame);
    void showPicture(const QImage& picture);
    // Asks for the current frame's picture at the size it covers now.
    void requestPicture();
    // With pantalla.video.debug on, says about once a second how many frames
    // reached the item and how many pictures of them were drawn.
    void reportNow();
    // The device pixels the current frame covers, fitted in the item as drawn
    // through every transform above it.
    [[nodiscard]] QSize drawnSize() const;

    QVideoSink m_sink;
    VideoFrameConverter m_converter;
    QVideoFrame m_frame;
    QSize m_requestedSize;
    QImage m_picture;
    bool m_pictureChanged = false;
    static constexpr qint64 kReportEvery = 1000;  // ms
    int m_framesReceived = 0;
    int m_picturesDrawn = 0;
    QElapsedTimer m_reportClock;
};

}  // namespace pantalla

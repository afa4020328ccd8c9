#pragma once

#include <QtQml/qqmlregistration.h>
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
// graph draws nothing of a VideoOutput; this item draws there too.
class VideoFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT FINAL)

public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QVideoSink* videoSink() { return &m_sink; }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void showFrame(const QVideoFrame& frame);

    QVideoSink m_sink;
    QVideoFrame m_frame;
    bool m_frameChanged = false;
};

}  // namespace pantalla

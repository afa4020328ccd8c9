/*
 * Draws the sink's frames in the scene graph through converted pictures. A valid frame is stored
 * and requested at the size it covers in device pixels; the converter answers through
 * showPicture(), which marks the picture changed and schedules a paint, and updatePaintNode() then
 * uploads it as a texture. Geometry, window, visibility and transform changes ask again for the
 * stored frame, and the last picture stays on screen, stretched to the new rectangle, until the
 * next one comes.
 */
#include "platform/video_frame_item.h"

#include "platform/log_categories.h"

#include <QLineF>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace pantalla {

namespace {

// Owns the texture its picture draws, so the texture goes with the node on
// whichever thread the scene graph drops it.
class FrameNode : public QSGNode {
public:
    explicit FrameNode(QSGImageNode* picture) : m_picture(picture) { appendChildNode(picture); }

    [[nodiscard]] QSGImageNode* picture() const { return m_picture; }
    void setTexture(std::unique_ptr<QSGTexture> texture) {
        // The node gets the new pointer first; assigning m_texture deletes the old texture, which
        // must no longer be in use by then.
        m_picture->setTexture(texture.get());
        m_texture = std::move(texture);
    }

private:
    QSGImageNode* m_picture;
    std::unique_ptr<QSGTexture> m_texture;
};

}  // namespace

QRectF fittedRect(QSizeF picture, const QRectF& bounds) {
    // A 1920x1080 picture in 800x800 bounds at the origin scales to 800x450 and lands at (0, 175).
    picture.scale(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.center() - QPointF(picture.width() / 2, picture.height() / 2), picture};
}

VideoFrameItem::VideoFrameItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameItem::showFrame);
    connect(&m_converter, &VideoFrameConverter::converted, this, &VideoFrameItem::showPicture);
}

void VideoFrameItem::showFrame(const QVideoFrame& frame) {
    ++m_framesReceived;
    reportNow();
    m_frame = frame;
    if (!frame.isValid()) {
        showPicture({});
        return;
    }
    requestPicture();
}

void VideoFrameItem::showPicture(const QImage& picture) {
    m_picture = picture;
    m_pictureChanged = true;
    update();
    Q_EMIT pictureChanged();
}

void VideoFrameItem::requestPicture() {
    // drawnSize() needs a window. A hidden item skips the work; itemChange() asks again when it is
    // shown.
    if (!m_frame.isValid() || window() == nullptr || !isVisible()) {
        return;
    }
    m_requestedSize = drawnSize();
    if (!m_requestedSize.isEmpty()) {
        m_converter.convert(m_frame, m_requestedSize);
    }
}

QSize VideoFrameItem::drawnSize() const {
    // The largest picture converted, whatever the transforms ask for.
    constexpr int kLargest = 8192;
    const QSizeF fitted = fittedRect(m_frame.size(), boundingRect()).size();
    const QPointF origin = mapToScene({0, 0});
    // Mapping unit steps to the scene measures the scale even under rotation: a fitted 800x450,
    // scaled by 1.5 at a pixel ratio of 2, gives 2400x1350.
    const qreal across = QLineF(origin, mapToScene({1, 0})).length();
    const qreal down = QLineF(origin, mapToScene({0, 1})).length();
    const qreal ratio = window()->effectiveDevicePixelRatio();
    return QSize(qRound(fitted.width() * across * ratio), qRound(fitted.height() * down * ratio))
        .boundedTo({kLargest, kLargest});
}

void VideoFrameItem::reportNow() {
    if (!lcVideo().isDebugEnabled()) {
        return;
    }
    if (!m_reportClock.isValid()) {
        m_reportClock.start();
    }
    if (const qint64 elapsed = m_reportClock.elapsed(); elapsed >= kReportEvery) {
        qCDebug(lcVideo).nospace()
            << "pictures of " << static_cast<const void*>(this) << ": received " << m_framesReceived
            << " drawn " << m_picturesDrawn << " in " << elapsed << " ms";
        m_framesReceived = 0;
        m_picturesDrawn = 0;
        m_reportClock.restart();
    }
}

void VideoFrameItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    requestPicture();
    update();
}

void VideoFrameItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) {
        requestPicture();
    }
}

QSGNode* VideoFrameItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*data*/) {
    auto* node = static_cast<FrameNode*>(oldNode);
    // The frame is tested too: a conversion under way when an invalid frame came may still deliver
    // a picture.
    if (m_picture.isNull() || !m_frame.isValid() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    // A transform above the item changed what the frame covers: the next
    // picture has the new size.
    if (drawnSize() != m_requestedSize) {
        // Stores the new size, so later paints do not ask again.
        requestPicture();
    }
    if (node == nullptr) {
        node = new FrameNode(window()->createImageNode());
        node->picture()->setFiltering(QSGTexture::Linear);
        // A new node has no texture, so the picture is uploaded even if an earlier node already
        // drew it.
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        m_pictureChanged = false;
        ++m_picturesDrawn;
        reportNow();
        node->setTexture(std::unique_ptr<QSGTexture>(window()->createTextureFromImage(m_picture)));
    }
    node->picture()->setRect(fittedRect(m_frame.size(), boundingRect()));
    return node;
}

}  // namespace pantalla

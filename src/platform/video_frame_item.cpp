#include "platform/video_frame_item.h"

#include "platform/video_frame_image.h"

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
        m_picture->setTexture(texture.get());
        m_texture = std::move(texture);
    }

private:
    QSGImageNode* m_picture;
    std::unique_ptr<QSGTexture> m_texture;
};

}  // namespace

QRectF fittedRect(QSizeF picture, const QRectF& bounds) {
    picture.scale(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.center() - QPointF(picture.width() / 2, picture.height() / 2), picture};
}

VideoFrameItem::VideoFrameItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameItem::showFrame);
}

void VideoFrameItem::showFrame(const QVideoFrame& frame) {
    m_frame = frame;
    m_frameChanged = true;
    update();
}

void VideoFrameItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

// The picture is made from the frame only when a frame is drawn, so frames
// that come faster than the screen is drawn cost nothing.
QSGNode* VideoFrameItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*data*/) {
    auto* node = static_cast<FrameNode*>(oldNode);
    if (!m_frame.isValid() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = new FrameNode(window()->createImageNode());
        node->picture()->setFiltering(QSGTexture::Linear);
        m_frameChanged = true;
    }
    if (m_frameChanged) {
        m_frameChanged = false;
        const QImage image = imageOfFrame(m_frame);
        if (image.isNull()) {
            delete node;
            return nullptr;
        }
        node->setTexture(std::unique_ptr<QSGTexture>(window()->createTextureFromImage(image)));
    }
    node->picture()->setRect(fittedRect(m_frame.size(), boundingRect()));
    return node;
}

}  // namespace pantalla

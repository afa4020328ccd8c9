/*
 * Walks an item tree depth first, parent before children, and stops at the first picture still
 * loading or converting.
 */
#include "platform/pending_pictures.h"

#include "platform/video_frame_item.h"

#include <QQuickItem>

#include <algorithm>

namespace pantalla {

namespace {

constexpr int kImageLoading = 2;  // Image.Loading

}  // namespace

bool anyPicturePending(const QQuickItem* root) {
    // Matched by class name and read as a property, so no private Qt Quick header is needed.
    if (root->inherits("QQuickImageBase") && root->property("status").toInt() == kImageLoading) {
        return true;
    }
    if (const auto* video = qobject_cast<const VideoFrameItem*>(root);
        video != nullptr && video->isConverting()) {
        return true;
    }
    const auto children = root->childItems();
    return std::any_of(children.begin(), children.end(), anyPicturePending);
}

}  // namespace pantalla

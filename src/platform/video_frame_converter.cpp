/*
 * Turns video frames into images on a pool thread and emits them on the owner's thread. convert()
 * leaves the frame in a single waiting slot and starts run() unless it is already going; run()
 * empties the slot and posts each picture back to deliver(). The two sides meet only in Shared,
 * under its mutex.
 */
#include "platform/video_frame_converter.h"

#include "platform/video_frame_image.h"

#include <QThreadPool>

#include <mutex>
#include <optional>

namespace pantalla {

// Held by both the converter and the running task, so a conversion under way can outlive its
// converter.
struct VideoFrameConverter::Shared {
    struct Request {
        QVideoFrame frame;
        QSize size;
        std::uint64_t number;
    };

    std::mutex mutex;
    VideoFrameConverter* owner = nullptr;  // null once the owner is gone
    std::optional<Request> waiting;
    bool running = false;
    VideoFrameImages images;  // used by the running conversion only
};

VideoFrameConverter::VideoFrameConverter(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

VideoFrameConverter::~VideoFrameConverter() {
    const std::scoped_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->waiting.reset();
}

void VideoFrameConverter::convert(const QVideoFrame& frame, QSize size) {
    const std::uint64_t number = ++m_asked;
    if (!VideoFrameImages::converts(frame)) {
        // Rare formats: Qt's own conversion, here on the owner's thread.
        const QImage picture = fallbackImageOf(frame, size);
        // Queued, so converted() is not emitted from inside convert().
        QMetaObject::invokeMethod(
            this, [this, picture, number] { deliver(picture, number); }, Qt::QueuedConnection);
        return;
    }
    const std::scoped_lock lock(m_shared->mutex);
    // Replaces a frame not yet started: if 2 and 3 are asked for while 1 converts, 2 is dropped.
    m_shared->waiting = Shared::Request{frame, size, number};
    if (!m_shared->running) {
        m_shared->running = true;
        QThreadPool::globalInstance()->start([shared = m_shared] { run(shared); });
    }
}

// Converts what is waiting until nothing is; one run per converter at a time.
void VideoFrameConverter::run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::optional<Shared::Request> request;
        {
            const std::scoped_lock lock(shared->mutex);
            if (!shared->waiting) {
                // Cleared under the same lock that found the slot empty, so a convert() coming
                // next sees it and starts a new run.
                shared->running = false;
                return;
            }
            request = std::exchange(shared->waiting, std::nullopt);
        }
        // Done without the lock, so convert() does not wait for a picture to finish.
        const QImage picture = shared->images.imageOf(request->frame, request->size);
        const std::uint64_t number = request->number;
        request.reset();  // the decoder may use the frame's memory again
        // Held while posting, so the owner cannot finish its destructor in between; Qt discards
        // calls still queued for a destroyed object.
        const std::scoped_lock lock(shared->mutex);
        if (VideoFrameConverter* owner = shared->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, picture, number] { owner->deliver(picture, number); },
                Qt::QueuedConnection);
        }
    }
}

void VideoFrameConverter::deliver(const QImage& picture, std::uint64_t request) {
    m_answered = request;
    Q_EMIT converted(picture);
}

}  // namespace pantalla

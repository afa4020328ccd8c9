/*
 * Turns video frames into RGB32 pictures. VideoFrameImages checks a frame with converts(), maps
 * it, sends it down the 4:2:0 path or the general one by its pixel format, and unmaps it before
 * returning the picture. YUV and scaled pictures are written into slots that blank() hands out; a
 * slot is free again once the callers have dropped their copies, which QImage's reference count
 * tells. The scratch planes and the unscaled picture are overwritten by later frames, so
 * conversions on one object must not overlap. fallbackImageOf() shares none of this and leaves the
 * work to Qt.
 */
#include "platform/video_frame_image.h"

#include <QVideoFrameFormat>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace pantalla {

namespace {

using Format = QVideoFrameFormat::PixelFormat;

// Scaling filter: bilinear, the quality Chromium draws video with, at a
// fraction of the cost of box filtering.
constexpr libyuv::FilterMode kFilter = libyuv::kFilterBilinear;

// Without a stated colour space, high-definition pictures are taken as BT.709.
const libyuv::YuvConstants* matrixFor(const QVideoFrameFormat& format) {
    // Full range spreads luma over 0 to 255, where limited range puts 8-bit black at 16 and white
    // at 235; the wrong table would give washed-out or crushed pictures. An unstated range counts
    // as limited.
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    switch (format.colorSpace()) {
        case QVideoFrameFormat::ColorSpace_BT2020:
            return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        case QVideoFrameFormat::ColorSpace_BT709:
            return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case QVideoFrameFormat::ColorSpace_AdobeRgb:
            return &libyuv::kYuvJPEGConstants;
        case QVideoFrameFormat::ColorSpace_BT601:
            return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
        case QVideoFrameFormat::ColorSpace_Undefined:
            break;
    }
    // The frame's own height decides, not the size asked for: a 1280x720 frame drawn at 640x360
    // still takes BT.709, while a 720x576 one takes BT.601.
    if (format.frameHeight() >= 720) {
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    }
    return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// The three planes of a 4:2:0 picture; for the semi-planar formats `u` holds
// both chroma samples, interleaved, and `v` is unused.
struct Planes420 {
    const std::uint8_t* y;
    int yStride;
    const std::uint8_t* u;
    int uStride;
    const std::uint8_t* v;
    int vStride;
};

bool isSemiPlanar(Format format) {
    return format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
}

bool is420(Format format) {
    return format == QVideoFrameFormat::Format_YUV420P ||
           format == QVideoFrameFormat::Format_YV12 || isSemiPlanar(format);
}

bool isOtherYuv(Format format) {
    switch (format) {
        case QVideoFrameFormat::Format_YUV422P:
        case QVideoFrameFormat::Format_YUV420P10:
        case QVideoFrameFormat::Format_P010:
        case QVideoFrameFormat::Format_P016:
        case QVideoFrameFormat::Format_Y8:
            return true;
        default:
            return false;
    }
}

Planes420 planesOf(const QVideoFrame& mapped) {
    Planes420 planes{
        mapped.bits(0), mapped.bytesPerLine(0), mapped.bits(1), mapped.bytesPerLine(1), nullptr, 0};
    if (mapped.pixelFormat() == QVideoFrameFormat::Format_YUV420P) {
        planes.v = mapped.bits(2);
        planes.vStride = mapped.bytesPerLine(2);
    } else if (mapped.pixelFormat() == QVideoFrameFormat::Format_YV12) {
        // YV12 stores V ahead of U, so planes 1 and 2 trade places and both planar formats can
        // then be handled as I420.
        planes.u = mapped.bits(2);
        planes.uStride = mapped.bytesPerLine(2);
        planes.v = mapped.bits(1);
        planes.vStride = mapped.bytesPerLine(1);
    }
    return planes;
}

// Halves round up, so an odd last column or row keeps its chroma: 5x3 gives 3x2, where plain
// division would give 2x1.
QSize chromaSize(QSize size) {
    return {(size.width() + 1) / 2, (size.height() + 1) / 2};
}

const std::uint16_t* samples16(const QVideoFrame& mapped, int plane) {
    return reinterpret_cast<const std::uint16_t*>(mapped.bits(plane));
}

// libyuv counts the rows of 16-bit planes in samples, Qt in bytes.
int stride16(const QVideoFrame& mapped, int plane) {
    // A row of 1920 samples in 3840 bytes gives 1920; passing the byte count would skip every
    // other row.
    return mapped.bytesPerLine(plane) / 2;
}

void convertOtherYuv(const QVideoFrame& mapped, QImage& out) {
    const libyuv::YuvConstants* matrix = matrixFor(mapped.surfaceFormat());
    const int width = mapped.width();
    const int height = mapped.height();
    switch (mapped.pixelFormat()) {
        case QVideoFrameFormat::Format_YUV422P:
            libyuv::I422ToARGBMatrix(mapped.bits(0), mapped.bytesPerLine(0), mapped.bits(1),
                                     mapped.bytesPerLine(1), mapped.bits(2), mapped.bytesPerLine(2),
                                     out.bits(), int(out.bytesPerLine()), matrix, width, height);
            break;
        case QVideoFrameFormat::Format_YUV420P10:
            libyuv::I010ToARGBMatrix(samples16(mapped, 0), stride16(mapped, 0),
                                     samples16(mapped, 1), stride16(mapped, 1),
                                     samples16(mapped, 2), stride16(mapped, 2), out.bits(),
                                     int(out.bytesPerLine()), matrix, width, height);
            break;
        case QVideoFrameFormat::Format_P010:
        case QVideoFrameFormat::Format_P016:  // the high ten bits are what is drawn
            libyuv::P010ToARGBMatrix(samples16(mapped, 0), stride16(mapped, 0),
                                     samples16(mapped, 1), stride16(mapped, 1), out.bits(),
                                     int(out.bytesPerLine()), matrix, width, height);
            break;
        default:  // Y8: grey levels as they are
            libyuv::I400ToARGBMatrix(mapped.bits(0), mapped.bytesPerLine(0), out.bits(),
                                     int(out.bytesPerLine()), &libyuv::kYuvJPEGConstants, width,
                                     height);
            break;
    }
}

// An opaque copy that never refers to the mapped frame, which goes when it is unmapped.
QImage opaqueCopy(const QVideoFrame& mapped) {
    const QImage view(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0),
                      QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat()));
    // convertToFormat() returns the same image when the format already matches, which would still
    // point at the mapped memory; copy() forces pixels of its own.
    return view.format() == QImage::Format_RGB32 ? view.copy()
                                                 : view.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

bool VideoFrameImages::converts(const QVideoFrame& frame) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    // The conversions take rows and columns in memory order, so a mirrored or bottom-up frame
    // would come out flipped; such frames are refused here.
    if (!frame.isValid() || format.isMirrored() ||
        format.scanLineDirection() != QVideoFrameFormat::TopToBottom) {
        return false;
    }
    const Format pixels = format.pixelFormat();
    return is420(pixels) || isOtherYuv(pixels) ||
           QVideoFrameFormat::imageFormatFromPixelFormat(pixels) != QImage::Format_Invalid;
}

QImage VideoFrameImages::imageOf(const QVideoFrame& frame, QSize size) {
    if (!converts(frame)) {
        return {};
    }
    // A size is empty when either side is 0 or below, so 0x360 also means the frame's own size.
    if (size.isEmpty()) {
        size = frame.size();
    }
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly)) {
        return {};
    }
    QImage image = convertMapped(mapped, size);
    mapped.unmap();
    return image;
}

QImage VideoFrameImages::convertMapped(const QVideoFrame& mapped, QSize size) {
    if (is420(mapped.pixelFormat())) {
        return convert420(mapped, size);
    }
    return convertOther(mapped, size);
}

// Scales the planes first, when asked for another size, then converts once at
// that size.
QImage VideoFrameImages::convert420(const QVideoFrame& mapped, QSize size) {
    const bool semiPlanar = isSemiPlanar(mapped.pixelFormat());
    Planes420 planes = planesOf(mapped);
    if (size != mapped.size()) {
        const QSize chroma = chromaSize(size);
        // One buffer holds the planes back to back. At 640x360 luma fills 230400 bytes, U starts
        // there and V at 288000, each chroma plane taking 320x180 = 57600 bytes. Interleaved
        // chroma takes both parts as one plane of 640-byte rows, 115200 bytes, so the total of
        // 345600 is the same.
        std::uint8_t* y = scratch(size);
        std::uint8_t* u = y + qsizetype(size.width()) * size.height();
        const int chromaStride = semiPlanar ? chroma.width() * 2 : chroma.width();
        std::uint8_t* v = u + qsizetype(chroma.width()) * chroma.height();
        if (semiPlanar) {
            // Also used for NV21: the chroma pairs are scaled as units, so their order is kept and
            // the conversion below tells the two formats apart.
            libyuv::NV12Scale(planes.y, planes.yStride, planes.u, planes.uStride, mapped.width(),
                              mapped.height(), y, size.width(), u, chromaStride, size.width(),
                              size.height(), kFilter);
        } else {
            libyuv::I420Scale(planes.y, planes.yStride, planes.u, planes.uStride, planes.v,
                              planes.vStride, mapped.width(), mapped.height(), y, size.width(), u,
                              chromaStride, v, chromaStride, size.width(), size.height(), kFilter);
        }
        planes = {y, size.width(), u, chromaStride, v, chromaStride};
    }
    // Kept as a reference: a local copy would share the slot's pixels, and bits() would then
    // detach, copying them and leaving the slot unwritten.
    QImage& image = blank(size);
    const libyuv::YuvConstants* matrix = matrixFor(mapped.surfaceFormat());
    const auto stride = int(image.bytesPerLine());
    switch (mapped.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
            libyuv::NV12ToARGBMatrix(planes.y, planes.yStride, planes.u, planes.uStride,
                                     image.bits(), stride, matrix, size.width(), size.height());
            break;
        case QVideoFrameFormat::Format_NV21:
            libyuv::NV21ToARGBMatrix(planes.y, planes.yStride, planes.u, planes.uStride,
                                     image.bits(), stride, matrix, size.width(), size.height());
            break;
        default:
            libyuv::I420ToARGBMatrix(planes.y, planes.yStride, planes.u, planes.uStride, planes.v,
                                     planes.vStride, image.bits(), stride, matrix, size.width(),
                                     size.height());
            break;
    }
    return image;
}

// Converts at the frame's own size, then scales the picture when asked for another.
QImage VideoFrameImages::convertOther(const QVideoFrame& mapped, QSize size) {
    const bool scaled = size != mapped.size();
    QImage picture;
    if (isOtherYuv(mapped.pixelFormat())) {
        // A frame size that stays the same reuses this buffer; only a change allocates.
        if (scaled && m_unscaled.size() != mapped.size()) {
            m_unscaled = QImage(mapped.size(), QImage::Format_RGB32);
        }
        QImage& target = scaled ? m_unscaled : blank(size);
        convertOtherYuv(mapped, target);
        // Shares the pixels without copying. When scaling, this reference goes on return, so
        // m_unscaled is unshared again and the next frame's bits() copies nothing.
        picture = target;
    } else {
        picture = opaqueCopy(mapped);
    }
    if (!scaled) {
        return picture;
    }
    QImage& image = blank(size);
    libyuv::ARGBScale(picture.constBits(), int(picture.bytesPerLine()), picture.width(),
                      picture.height(), image.bits(), int(image.bytesPerLine()), size.width(),
                      size.height(), kFilter);
    return image;
}

QImage& VideoFrameImages::blank(QSize size) {
    QImage* spare = nullptr;
    for (QImage& image : m_images) {
        if (image.isDetached() && image.size() == size) {
            return image;
        }
        // A null image does not count as detached, so unused slots need their own test. The first
        // candidate is remembered while later slots are still searched for an exact fit.
        if (spare == nullptr && (image.isNull() || image.isDetached())) {
            spare = &image;
        }
    }
    // Every picture is still held elsewhere: the next in turn is let go of.
    if (spare == nullptr) {
        // Only the slot's reference goes; holders keep their pixels. The index runs 0, 1, 2, 0, so
        // successive calls that end here replace different slots.
        spare = &m_images.at(m_nextToLetGo);
        m_nextToLetGo = (m_nextToLetGo + 1) % m_images.size();
    }
    *spare = QImage(size, QImage::Format_RGB32);
    return *spare;
}

std::uint8_t* VideoFrameImages::scratch(QSize size) {
    const QSize chroma = chromaSize(size);
    const auto bytes = std::size_t(size.width()) * std::size_t(size.height()) +
                       2 * std::size_t(chroma.width()) * std::size_t(chroma.height());
    // Grows but never shrinks, so going back to a smaller size allocates nothing. Growing may move
    // the buffer, which makes pointers from an earlier call invalid.
    if (m_scratch.size() < bytes) {
        m_scratch.resize(bytes);
    }
    return m_scratch.data();
}

QImage fallbackImageOf(const QVideoFrame& frame, QSize size) {
    QImage picture = frame.toImage().convertToFormat(QImage::Format_RGB32);
    // A null picture is returned as it is, so a failed toImage() reaches the caller as null; an
    // empty size keeps the frame's own.
    if (picture.isNull() || size.isEmpty() || picture.size() == size) {
        return picture;
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pantalla

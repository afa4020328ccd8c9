/*
 * Turns a QImage into a mapped video frame and supplies pictures and colour checks for tests of
 * video drawing. frameOfPicture asks yuvLayoutOf how the format stores its samples: a YUV format
 * goes through writeYuv, which writes full-resolution luma and then block-averaged chroma through
 * put, and another format is converted by QImage and copied row by row. Values stay on the 8-bit
 * scale as doubles until put rounds them to the sample size.
 */
#include "support/video_frames.h"

#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pantalla::test {

namespace {

using Format = QVideoFrameFormat::PixelFormat;

struct YCbCr {
    double y;
    double cb;
    double cr;
};

// White gives y = 16 + 65.481 + 128.553 + 24.966 = 235 and black gives 16; for any grey the chroma
// weights cancel out, leaving 128.
YCbCr bt601(QRgb pixel) {
    const double r = qRed(pixel) / 255.0;
    const double g = qGreen(pixel) / 255.0;
    const double b = qBlue(pixel) / 255.0;
    return {16 + 65.481 * r + 128.553 * g + 24.966 * b, 128 - 37.797 * r - 74.203 * g + 112.0 * b,
            128 + 112.0 * r - 93.786 * g - 18.214 * b};
}

// How a format lays out its samples: chroma blocks of `blockWidth` x
// `blockHeight` pixels, 8 or 16-bit samples (10 significant, in the low or the
// high bits), chroma in two planes or interleaved in one, Cr first or not.
struct YuvLayout {
    // The defaults describe planar 8-bit 4:2:0 with Cb first, so each case in yuvLayoutOf sets
    // just its differences and must be given a fresh layout.
    int blockWidth = 2;
    int blockHeight = 2;
    int shift = 0;  // 8-bit samples when 0; else 10-bit values shifted left by it
    bool sixteenBits = false;
    bool interleaved = false;
    bool crFirst = false;
};

bool yuvLayoutOf(Format format, YuvLayout& layout) {
    switch (format) {
        case QVideoFrameFormat::Format_YUV420P:
            return true;
        case QVideoFrameFormat::Format_YV12:
            layout.crFirst = true;
            return true;
        case QVideoFrameFormat::Format_NV12:
            layout.interleaved = true;
            return true;
        case QVideoFrameFormat::Format_NV21:
            layout.interleaved = layout.crFirst = true;
            return true;
        case QVideoFrameFormat::Format_YUV422P:
            layout.blockHeight = 1;
            return true;
        case QVideoFrameFormat::Format_YUV420P10:
            layout.sixteenBits = true;
            return true;
        case QVideoFrameFormat::Format_P010:
            layout.sixteenBits = layout.interleaved = true;
            // The ten significant bits sit at the top of the 16-bit word.
            layout.shift = 6;
            return true;
        default:
            return false;
    }
}

// x counts samples, not bytes, and the frame must be mapped for writing.
void put(QVideoFrame& frame, int plane, int x, int y, double value, const YuvLayout& layout) {
    uchar* row = frame.bits(plane) + qsizetype(y) * frame.bytesPerLine(plane);
    if (!layout.sixteenBits) {
        row[x] = uchar(std::clamp(std::lround(value), 0L, 255L));
        return;
    }
    // Ten bits hold four times the 8-bit scale: luma 235 becomes 940, stored as 940 with shift 0
    // and as 60160 with shift 6.
    const auto sample =
        std::uint16_t(std::clamp(std::lround(value * 4), 0L, 1023L) << layout.shift);
    std::memcpy(row + qsizetype(x) * 2, &sample, sizeof sample);
}

void writeYuv(const QImage& picture, QVideoFrame& frame, const YuvLayout& layout) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            put(frame, 0, x, y, bt601(picture.pixel(x, y)).y, layout);
        }
    }
    // Rounding up keeps the odd edge: 5 pixels in blocks of 2 need 3 blocks, the last of them
    // covering one column.
    const int blocksAcross = (picture.width() + layout.blockWidth - 1) / layout.blockWidth;
    const int blocksDown = (picture.height() + layout.blockHeight - 1) / layout.blockHeight;
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            double cb = 0;
            double cr = 0;
            int count = 0;
            for (int y = by * layout.blockHeight;
                 y < std::min(picture.height(), (by + 1) * layout.blockHeight); ++y) {
                for (int x = bx * layout.blockWidth;
                     x < std::min(picture.width(), (bx + 1) * layout.blockWidth); ++x) {
                    const YCbCr sample = bt601(picture.pixel(x, y));
                    cb += sample.cb;
                    cr += sample.cr;
                    ++count;
                }
            }
            // The count is at least 1, since each block starts inside the picture; at an odd edge
            // the average covers just the pixels that exist.
            const double first = (layout.crFirst ? cr : cb) / count;
            const double second = (layout.crFirst ? cb : cr) / count;
            if (layout.interleaved) {
                // Both values share one row of plane 1: block 3 fills samples 6 and 7.
                put(frame, 1, bx * 2, by, first, layout);
                put(frame, 1, bx * 2 + 1, by, second, layout);
            } else {
                // With crFirst set, plane 1 receives Cr and plane 2 Cb.
                put(frame, 1, bx, by, first, layout);
                put(frame, 2, bx, by, second, layout);
            }
        }
    }
}

}  // namespace

QVideoFrame frameOfPicture(const QImage& picture, Format format) {
    QVideoFrame frame(QVideoFrameFormat(picture.size(), format));
    // The plane pointers and line lengths used below are available only while the frame is mapped,
    // so each later return unmaps it first.
    if (!frame.map(QVideoFrame::WriteOnly)) {
        return {};
    }
    YuvLayout layout;
    if (yuvLayoutOf(format, layout)) {
        writeYuv(picture, frame, layout);
    } else {
        const QImage::Format rgb = QVideoFrameFormat::imageFormatFromPixelFormat(format);
        if (rgb == QImage::Format_Invalid) {
            frame.unmap();
            return {};
        }
        const QImage converted = picture.convertToFormat(rgb);
        for (int y = 0; y < picture.height(); ++y) {
            // Rows are copied singly because the frame may pad its lines differently from the
            // image; the length assumes four bytes per pixel.
            std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0),
                        converted.constScanLine(y), std::size_t(picture.width()) * 4);
        }
    }
    frame.unmap();
    return frame;
}

QImage quadrants(QSize size, const QColor& topLeft, const QColor& topRight,
                 const QColor& bottomLeft, const QColor& bottomRight) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    // With an odd size the right and bottom quadrants take the extra pixel: a width of 5 splits
    // into 2 and 3.
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, topLeft);
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, topRight);
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, bottomLeft);
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight,
                     bottomRight);
    return picture;
}

bool colourNear(const QColor& seen, const QColor& wanted, int tolerance) {
    // Alpha is not compared, and a difference equal to the tolerance still passes.
    return std::abs(seen.red() - wanted.red()) <= tolerance &&
           std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

}  // namespace pantalla::test

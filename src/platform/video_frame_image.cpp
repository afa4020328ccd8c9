#include "platform/video_frame_image.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <cstdint>

namespace pantalla {

namespace {

// Y'CbCr to R'G'B' in 16.16 fixed point: luma scale and offset, then the chroma
// terms red-from-Cr, green-from-Cb, green-from-Cr and blue-from-Cb.
struct YuvMatrix {
    std::int32_t lumaScale;
    std::int32_t lumaOffset;
    std::int32_t redCr;
    std::int32_t greenCb;
    std::int32_t greenCr;
    std::int32_t blueCb;
};

constexpr std::int32_t fixed(double value) {
    return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

constexpr YuvMatrix kBt601Video{fixed(255.0 / 219.0), 16,          fixed(1.596), fixed(-0.392),
                                fixed(-0.813),        fixed(2.017)};
constexpr YuvMatrix kBt709Video{fixed(255.0 / 219.0), 16,          fixed(1.793), fixed(-0.213),
                                fixed(-0.533),        fixed(2.112)};
constexpr YuvMatrix kBt601Full{fixed(1.0),    0,           fixed(1.402), fixed(-0.344),
                               fixed(-0.714), fixed(1.772)};
constexpr YuvMatrix kBt709Full{fixed(1.0),   0, fixed(1.5748), fixed(-0.1873), fixed(-0.4681),
                               fixed(1.8556)};

// Without a stated colour space, high-definition pictures are taken as BT.709.
YuvMatrix matrixFor(const QVideoFrameFormat& format) {
    const bool hd = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ||
                    (format.colorSpace() == QVideoFrameFormat::ColorSpace_Undefined &&
                     format.frameHeight() >= 720);
    if (format.colorRange() == QVideoFrameFormat::ColorRange_Full) {
        return hd ? kBt709Full : kBt601Full;
    }
    return hd ? kBt709Video : kBt601Video;
}

std::uint32_t clampChannel(std::int32_t value) {
    return static_cast<std::uint32_t>(std::clamp(value >> 16, 0, 255));
}

// Where the chroma samples of a 4:2:0 frame lie: one plane each (stride 1), or
// one plane with Cb and Cr interleaved (stride 2).
struct ChromaPlanes {
    const uchar* cb;
    const uchar* cr;
    int bytesPerLine;
    int step;
};

void convert420(const QVideoFrame& mapped, const ChromaPlanes& chroma, const YuvMatrix& m,
                QImage& image) {
    const uchar* luma = mapped.bits(0);
    const int lumaStride = mapped.bytesPerLine(0);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* lumaRow = luma + static_cast<qsizetype>(y) * lumaStride;
        const qsizetype chromaOffset = static_cast<qsizetype>(y / 2) * chroma.bytesPerLine;
        const uchar* cbRow = chroma.cb + chromaOffset;
        const uchar* crRow = chroma.cr + chromaOffset;
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int c = (x / 2) * chroma.step;
            const std::int32_t cb = cbRow[c] - 128;
            const std::int32_t cr = crRow[c] - 128;
            const std::int32_t l = (lumaRow[x] - m.lumaOffset) * m.lumaScale + (1 << 15);
            out[x] = 0xff000000u | clampChannel(l + m.redCr * cr) << 16 |
                     clampChannel(l + m.greenCb * cb + m.greenCr * cr) << 8 |
                     clampChannel(l + m.blueCb * cb);
        }
    }
}

QImage convertYuv(const QVideoFrame& mapped) {
    QImage image(mapped.width(), mapped.height(), QImage::Format_RGB32);
    const YuvMatrix matrix = matrixFor(mapped.surfaceFormat());
    switch (mapped.pixelFormat()) {
        case QVideoFrameFormat::Format_YUV420P:
            convert420(mapped, {mapped.bits(1), mapped.bits(2), mapped.bytesPerLine(1), 1}, matrix,
                       image);
            break;
        case QVideoFrameFormat::Format_YV12:
            convert420(mapped, {mapped.bits(2), mapped.bits(1), mapped.bytesPerLine(1), 1}, matrix,
                       image);
            break;
        case QVideoFrameFormat::Format_NV12:
            convert420(mapped, {mapped.bits(1), mapped.bits(1) + 1, mapped.bytesPerLine(1), 2},
                       matrix, image);
            break;
        case QVideoFrameFormat::Format_NV21:
            convert420(mapped, {mapped.bits(1) + 1, mapped.bits(1), mapped.bytesPerLine(1), 2},
                       matrix, image);
            break;
        default:
            return {};
    }
    return image;
}

// The copy never refers to the mapped frame, which goes when it is unmapped.
QImage copyOpaque(const QVideoFrame& mapped, QImage::Format format) {
    const QImage view(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0),
                      format);
    return format == QImage::Format_RGB32 ? view.copy()
                                          : view.convertToFormat(QImage::Format_RGB32);
}

bool isConvertedHere(QVideoFrameFormat::PixelFormat format) {
    switch (format) {
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
            return true;
        default:
            return QVideoFrameFormat::imageFormatFromPixelFormat(format) != QImage::Format_Invalid;
    }
}

}  // namespace

QImage imageOfFrame(const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return {};
    }
    if (!isConvertedHere(frame.pixelFormat()) || frame.surfaceFormat().isMirrored() ||
        frame.surfaceFormat().scanLineDirection() != QVideoFrameFormat::TopToBottom) {
        return frame.toImage();
    }
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly)) {
        return frame.toImage();
    }
    const QImage::Format rgb = QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat());
    QImage image = rgb != QImage::Format_Invalid ? copyOpaque(mapped, rgb) : convertYuv(mapped);
    mapped.unmap();
    return image;
}

}  // namespace pantalla

#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

#include <array>
#include <cstdint>
#include <vector>

namespace pantalla {

// Turns video frames into opaque RGB32 pictures of the size they are drawn at,
// for the scene graph that draws without a GPU. The formats decoders give
// (planar and semi-planar 4:2:0, planar 4:2:2, 10 and 16-bit 4:2:0, grey)
// are scaled and converted by libyuv's SIMD code, 4:2:0 scaled before it is
// converted so that a picture drawn smaller costs less; RGB formats are
// converted by Qt and scaled by libyuv.
//
// Not thread-safe: one conversion at a time, on any thread. The memory of
// pictures no longer held by anyone else is used again, so a playing YUV video
// allocates nothing per frame.
class VideoFrameImages {
public:
    // Whether imageOf() converts frames of that format; the others go through
    // Qt's own conversion, on the GUI thread (fallbackImageOf).
    [[nodiscard]] static bool converts(const QVideoFrame& frame);

    // The frame's picture at `size` (the frame's own size when empty); null for
    // a frame it does not convert or that cannot be read.
    [[nodiscard]] QImage imageOf(const QVideoFrame& frame, QSize size = {});

private:
    [[nodiscard]] QImage convertMapped(const QVideoFrame& mapped, QSize size);
    [[nodiscard]] QImage convert420(const QVideoFrame& mapped, QSize size);
    [[nodiscard]] QImage convertOther(const QVideoFrame& mapped, QSize size);
    // An image of `size` that nobody else holds, to be written and handed out.
    QImage& blank(QSize size);
    // Room for the planes of a 4:2:0 picture of `size`.
    std::uint8_t* scratch(QSize size);

    std::array<QImage, 3> m_images;
    std::size_t m_nextToLetGo = 0;
    QImage m_unscaled;
    std::vector<std::uint8_t> m_scratch;
};

// The frame's picture at `size` through QVideoFrame::toImage(), for the formats
// VideoFrameImages does not convert. GUI thread only.
[[nodiscard]] QImage fallbackImageOf(const QVideoFrame& frame, QSize size);

}  // namespace pantalla

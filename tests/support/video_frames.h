#pragma once

#include <QColor>
#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace pantalla::test {

// `picture` as a video frame of `format`, the way a decoder hands one over:
// YUV as BT.601 with the video range (the rule for pictures under 720 lines),
// chroma averaged over each block it is shared by; RGB formats byte for byte.
// Supports the 4:2:0 formats, 10-bit P010 and the RGB formats with a QImage
// equivalent (invalid for the others): Qt 6.4
// lays out frames of the other formats it allocates itself wrongly.
[[nodiscard]] QVideoFrame frameOfPicture(const QImage& picture,
                                         QVideoFrameFormat::PixelFormat format);

// A picture of `size` in four quadrants: top left, top right, bottom left,
// bottom right.
[[nodiscard]] QImage quadrants(QSize size, const QColor& topLeft, const QColor& topRight,
                               const QColor& bottomLeft, const QColor& bottomRight);

// Whether two colours differ by at most `tolerance` in each channel.
[[nodiscard]] bool colourNear(const QColor& seen, const QColor& wanted, int tolerance);

}  // namespace pantalla::test

#pragma once

#include <QImage>
#include <QVideoFrame>

namespace pantalla {

// The frame's picture as an opaque RGB image, for drawing without a GPU. The
// planar and semi-planar 4:2:0 formats that decoders give are converted here on
// the CPU, RGB formats are copied; anything else goes through QVideoFrame::toImage().
[[nodiscard]] QImage imageOfFrame(const QVideoFrame& frame);

}  // namespace pantalla

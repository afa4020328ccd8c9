#pragma once

class QQuickItem;

namespace pantalla {

// Whether a picture under `root` is still being decoded, or a video picture
// still being converted: what a still of the screen, or a step of virtual
// time, waits for so that it does not depend on how fast the machine is.
[[nodiscard]] bool anyPicturePending(const QQuickItem* root);

}  // namespace pantalla

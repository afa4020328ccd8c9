#pragma once

#include <QString>

namespace pantalla {

// Loads the video playback backend once per process, before any window or
// player exists. Returns an empty text on success, else what failed.
[[nodiscard]] QString initVideoBackend();

}  // namespace pantalla

#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace pantalla {

// The Qt platform the player asks for in `environment`, empty to leave the choice
// to Qt (also when QT_QPA_PLATFORM already names one). Wherever a Wayland
// compositor is there, the player is its native client: only as one can it ask a
// kiosk compositor (cage, labwc) to stay awake, since XWayland has no screen saver
// to suspend. With X beside it (XWayland), X is the fallback should Qt's Wayland
// platform be missing or fail; without X, Qt's own default (X) is not there.
[[nodiscard]] QByteArray preferredQtPlatform(const QProcessEnvironment& environment);

}  // namespace pantalla

#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace pantalla {

// The Qt platform the player asks for in `environment`: "xcb" on a Wayland
// desktop that also offers X (XWayland), so the window is placed, shown full
// screen and kept awake the one way that a bare X server needs too; empty to
// leave the choice to Qt (also when QT_QPA_PLATFORM already names one).
[[nodiscard]] QByteArray preferredQtPlatform(const QProcessEnvironment& environment);

}  // namespace pantalla

#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace pantalla {

// The Qt platform the player asks for in `environment`, empty to leave the choice
// to Qt (also when QT_QPA_PLATFORM already names one):
// - "xcb" on a Wayland desktop that also offers X (XWayland), so the window is
//   placed, shown full screen and kept awake the one way that a bare X server
//   needs too, on every compositor whatever protocols it offers;
// - "wayland" on a compositor without X (cage, a labwc session without
//   XWayland): Qt's own default is X, which is not there.
[[nodiscard]] QByteArray preferredQtPlatform(const QProcessEnvironment& environment);

}  // namespace pantalla

#pragma once

#include <QDBusPendingCall>

class QDBusConnection;

namespace pantalla {

// Asks the screen saver on `bus` (org.freedesktop.ScreenSaver.Inhibit) not to
// blank the display. The inhibition lasts as long as the connection, that is
// the process for the session bus. Without a bus, or when the call fails, one
// console line says so. Returns the request, which nobody needs to wait for.
QDBusPendingCall inhibitScreenSaver(const QDBusConnection& bus);

}  // namespace pantalla

#include "platform/keep_awake.h"

#include "platform/keep_awake_dbus.h"
#include "platform/log_categories.h"
#include "platform/x11_screen_saver.h"
#ifdef PANTALLA_WAYLAND_IDLE_INHIBIT
#include "platform/wayland_idle_inhibition.h"
#endif

#include <QDBusConnection>
#include <QGuiApplication>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

void inhibitWaylandIdle() {
#ifdef PANTALLA_WAYLAND_IDLE_INHIBIT
    inhibitWaylandIdleWhileRunning();
#else
    qCWarning(lcPlayer).noquote() << u"No se puede impedir el reposo del compositor Wayland: "
                                     u"esta compilación no incluye el protocolo idle-inhibit"_s;
#endif
}

}  // namespace

// A desktop answers on the session bus; a bare X server or a kiosk compositor has
// no such service, so the display server itself is asked as well.
void keepDisplayAwake() {
    inhibitScreenSaver(QDBusConnection::sessionBus());
    if (QGuiApplication::platformName().startsWith(u"wayland"_s)) {
        inhibitWaylandIdle();
    } else {
        suspendX11ScreenSaverWhileRunning();
    }
}

}  // namespace pantalla

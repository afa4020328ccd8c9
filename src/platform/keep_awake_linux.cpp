#include "platform/keep_awake.h"

#include "platform/keep_awake_dbus.h"
#include "platform/x11_screen_saver.h"

#include <QDBusConnection>

namespace pantalla {

// A desktop answers on the session bus; a bare X server has no such service, so
// its own screen saver and DPMS are held off as well.
void keepDisplayAwake() {
    inhibitScreenSaver(QDBusConnection::sessionBus());
    suspendX11ScreenSaverWhileRunning();
}

}  // namespace pantalla

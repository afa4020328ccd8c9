/*
 * Picks Qt's platform from the session's environment variables.
 */
#include "platform/window_system.h"

namespace pantalla {

using namespace Qt::StringLiterals;

QByteArray preferredQtPlatform(const QProcessEnvironment& environment) {
    // An empty variable counts as unset, so WAYLAND_DISPLAY="" leaves the choice to Qt.
    if (!environment.value(u"QT_QPA_PLATFORM"_s).isEmpty() ||
        environment.value(u"WAYLAND_DISPLAY"_s).isEmpty()) {
        return {};
    }
    return environment.value(u"DISPLAY"_s).isEmpty() ? QByteArrayLiteral("wayland")
                                                     : QByteArrayLiteral("wayland;xcb");
}

}  // namespace pantalla

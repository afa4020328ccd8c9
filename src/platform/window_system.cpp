#include "platform/window_system.h"

namespace pantalla {

using namespace Qt::StringLiterals;

QByteArray preferredQtPlatform(const QProcessEnvironment& environment) {
    const bool chosen = !environment.value(u"QT_QPA_PLATFORM"_s).isEmpty();
    const bool wayland = !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty();
    const bool x11 = !environment.value(u"DISPLAY"_s).isEmpty();
    return !chosen && wayland && x11 ? QByteArrayLiteral("xcb") : QByteArray();
}

}  // namespace pantalla

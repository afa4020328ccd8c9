/*
 * Sends a single asynchronous request to the desktop's screen saver and turns a failure into a
 * warning. Control returns before the answer arrives; a watcher receives it later, which takes a
 * running event loop. The returned handle and the watcher refer to the same request.
 */
#include "platform/keep_awake_dbus.h"

#include "platform/log_categories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace pantalla {

using namespace Qt::StringLiterals;

QDBusPendingCall inhibitScreenSaver(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        qCWarning(lcPlayer).noquote()
            << u"No hay bus de sesión D-Bus: no se puede impedir que la pantalla se apague"_s;
        // An already failed call carries the connection's error, so callers get the same type on
        // both paths.
        return QDBusPendingCall::fromError(bus.lastError());
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
        u"org.freedesktop.ScreenSaver"_s, u"Inhibit"_s);
    call << u"Pantalla de Sala de Espera"_s << u"Pantalla de señalización siempre encendida"_s;
    const QDBusPendingCall request = bus.asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             // The bus's own message is English; its error name says the same.
                             qCWarning(lcPlayer).noquote()
                                 << u"No se pudo impedir que la pantalla se apague: "_s +
                                        finished->error().name();
                         }
                         // The watcher has no parent, so it must free itself; deleteLater, because
                         // it is still emitting this signal.
                         finished->deleteLater();
                     });
    return request;
}

}  // namespace pantalla

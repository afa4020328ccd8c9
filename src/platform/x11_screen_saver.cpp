#include "platform/x11_screen_saver.h"

#include "platform/log_categories.h"

#include <QGuiApplication>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

const auto kCannot = u"No se puede suspender el salvapantallas del servidor X: "_s;

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data != nullptr && data->present != 0;
}

// True when the server carried the request out.
bool accepted(xcb_connection_t* connection, xcb_void_cookie_t request) {
    xcb_generic_error_t* error = xcb_request_check(connection, request);
    std::free(error);
    return error == nullptr;
}

}  // namespace

X11ScreenSaverSuspension::X11ScreenSaverSuspension(const QByteArray& displayName) {
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_connection) != 0) {
        m_failure = kCannot + u"no hay conexión con el servidor"_s;
        return;
    }
    suspend();
    if (m_failure.isEmpty()) {
        switchDpmsOff();
    }
}

X11ScreenSaverSuspension::~X11ScreenSaverSuspension() {
    if (m_dpmsWasOn) {
        (void)accepted(m_connection, xcb_dpms_enable_checked(m_connection));
    }
    if (m_suspended) {
        (void)accepted(m_connection, xcb_screensaver_suspend_checked(m_connection, 0));
    }
    xcb_disconnect(m_connection);
}

void X11ScreenSaverSuspension::suspend() {
    if (!hasExtension(m_connection, &xcb_screensaver_id)) {
        m_failure = kCannot + u"el servidor no tiene la extensión MIT-SCREEN-SAVER"_s;
        return;
    }
    m_suspended = accepted(m_connection, xcb_screensaver_suspend_checked(m_connection, 1));
    if (!m_suspended) {
        m_failure = kCannot + u"el servidor rechazó la petición"_s;
    }
}

// A server without DPMS (a virtual one) has no power saving to stop.
void X11ScreenSaverSuspension::switchDpmsOff() {
    if (!hasExtension(m_connection, &xcb_dpms_id)) {
        return;
    }
    xcb_dpms_info_reply_t* info =
        xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr);
    const bool on = info != nullptr && info->state != 0;
    std::free(info);
    if (on) {
        m_dpmsWasOn = accepted(m_connection, xcb_dpms_disable_checked(m_connection));
    }
}

void suspendX11ScreenSaverWhileRunning() {
    const QString platform = QGuiApplication::platformName();
    // Without a screen (no GUI, offscreen rendering) there is nothing to keep on.
    if (platform.isEmpty() || platform == u"offscreen"_s || platform == u"minimal"_s) {
        return;
    }
    // The suspension lasts as long as its connection: it is kept until the program
    // ends, when it is undone and DPMS switched back on.
    static std::unique_ptr<X11ScreenSaverSuspension> held;
    if (held) {
        return;
    }
    if (platform != u"xcb"_s) {
        qCWarning(lcPlayer).noquote()
            << kCannot + u"la pantalla no es de un servidor X ("_s + platform + u")"_s;
        return;
    }
    held = std::make_unique<X11ScreenSaverSuspension>();
    if (const QString failure = held->failure(); !failure.isEmpty()) {
        qCWarning(lcPlayer).noquote() << failure;
        held.reset();
    }
}

}  // namespace pantalla

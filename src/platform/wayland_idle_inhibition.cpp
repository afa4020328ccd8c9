/*
 * Keeps the compositor awake by holding an idle inhibitor on the surface of each exposed top-level
 * window. The constructor binds the manager first, and only when that works does it filter the
 * application's events and cover the windows already exposed. From then on an expose leads to
 * inhibitOn and the coming end of a surface to release, which together keep m_inhibitors in step
 * with the protocol objects. A failure text left by the constructor makes
 * inhibitWaylandIdleWhileRunning log it and delete the object.
 */
#include "platform/wayland_idle_inhibition.h"

#include "platform/log_categories.h"

#include <qpa/qplatformnativeinterface.h>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <wayland-client.h>

#include <cstring>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

const auto kCannot = u"No se puede impedir el reposo del compositor Wayland: "_s;

}  // namespace

WaylandIdleInhibition::WaylandIdleInhibition(QObject* parent) : QObject(parent) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native != nullptr) {
        m_display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    }
    if (m_display == nullptr) {
        m_failure = kCannot + u"no hay conexión con el compositor"_s;
        return;
    }
    bindManager();
    // With no filter installed after a failure, inhibitOn never runs with a null m_manager.
    if (!m_failure.isEmpty()) {
        return;
    }
    qGuiApp->installEventFilter(this);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isExposed()) {
            inhibitOn(window);
        }
    }
}

// The queue goes after the objects attached to it. The display belongs to Qt, so it is only
// flushed, which sends the destroy requests now.
WaylandIdleInhibition::~WaylandIdleInhibition() {
    for (const Inhibitor& held : std::as_const(m_inhibitors)) {
        zwp_idle_inhibitor_v1_destroy(held.inhibitor);
    }
    if (m_manager != nullptr) {
        zwp_idle_inhibit_manager_v1_destroy(m_manager);
    }
    if (m_registry != nullptr) {
        wl_registry_destroy(m_registry);
    }
    if (m_queue != nullptr) {
        wl_event_queue_destroy(m_queue);
    }
    if (m_display != nullptr) {
        wl_display_flush(m_display);
    }
}

// The globals are read once, at start, on a queue of our own: one round trip to
// the compositor on the same machine, before the first frame.
void WaylandIdleInhibition::bindManager() {
    m_queue = wl_display_create_queue(m_display);
    // The registry is made through a wrapper so that it starts out on the private queue. Setting
    // the queue on m_display itself would move Qt's events there too.
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), m_queue);
    m_registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // The round trip dispatches the private queue, so announce has seen the globals when it
    // returns; a manager still null was not offered.
    if (wl_display_roundtrip_queue(m_display, m_queue) < 0) {
        m_failure = kCannot + u"el compositor no responde"_s;
    } else if (m_manager == nullptr) {
        m_failure = kCannot + u"no ofrece el protocolo idle-inhibit"_s +
                    u" (zwp_idle_inhibit_manager_v1); la pantalla puede apagarse"_s;
    }
}

void WaylandIdleInhibition::announce(void* data, wl_registry* registry, uint32_t name,
                                     const char* interface, uint32_t /*version*/) {
    auto* self = static_cast<WaylandIdleInhibition*>(data);
    if (self->m_manager == nullptr &&
        std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        self->m_manager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}

// The manager is bound for the life of the connection; a compositor does not take it back.
void WaylandIdleInhibition::withdraw(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {
}

const wl_registry_listener WaylandIdleInhibition::kRegistryListener{
    &WaylandIdleInhibition::announce, &WaylandIdleInhibition::withdraw};

bool WaylandIdleInhibition::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Expose && type != QEvent::PlatformSurface) {
        return false;
    }
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr || !window->isTopLevel()) {
        return false;
    }
    // An expose event also comes when a window stops being exposed, hence the check. The surface
    // event arrives while the surface still exists, so the inhibitor goes first. The filter
    // answers false throughout, and the window gets its events as usual.
    if (type == QEvent::Expose && window->isExposed()) {
        inhibitOn(window);
    } else if (type == QEvent::PlatformSurface &&
               static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                   QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        release(window);
    }
    return false;
}

// Qt makes a new wl_surface when a window is shown again after hiding; the
// inhibitor follows the surface the window has now.
void WaylandIdleInhibition::inhibitOn(QWindow* window) {
    auto* surface = static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    // A window without a surface yet is left for a later expose event.
    if (surface == nullptr) {
        return;
    }
    // Expose events repeat for the same surface, which keeps the inhibitor it has.
    if (const auto held = m_inhibitors.constFind(window);
        held != m_inhibitors.cend() && held->surface == surface) {
        return;
    }
    // The old inhibitor is destroyed before insert replaces its entry, which holds the only
    // pointer to it.
    release(window);
    const Inhibitor held{surface, zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface)};
    m_inhibitors.insert(window, held);
    wl_display_flush(m_display);
    qCDebug(lcPlatform) << "idle inhibited on the surface of" << window;
}

void WaylandIdleInhibition::release(QWindow* window) {
    const auto held = m_inhibitors.constFind(window);
    if (held == m_inhibitors.cend()) {
        return;
    }
    // The inhibitor is read through the iterator, so it is destroyed before erase invalidates that
    // iterator.
    zwp_idle_inhibitor_v1_destroy(held->inhibitor);
    m_inhibitors.erase(held);
    wl_display_flush(m_display);
}

void inhibitWaylandIdleWhileRunning() {
    // Once per process; it ends with the application, before its connection does.
    static QPointer<WaylandIdleInhibition> held;
    // The pointer clears itself when the object is deleted, so after a failure a later call tries
    // again.
    if (held) {
        return;
    }
    held = new WaylandIdleInhibition(qGuiApp);
    if (const QString failure = held->failure(); !failure.isEmpty()) {
        qCWarning(lcPlayer).noquote() << failure;
        delete held;
    }
}

}  // namespace pantalla

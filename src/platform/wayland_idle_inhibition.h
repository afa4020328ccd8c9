#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_registry_listener;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace pantalla {

// Keeps a Wayland compositor from going idle (blanking, locking the screen) for
// as long as a window of this program is shown, through the idle-inhibit
// protocol: one inhibitor on the surface of each exposed window. The compositor
// drops an inhibitor with its surface or its client's connection, so nothing
// outlives the program even when it is killed. Built on the application's own
// Wayland connection (QT_QPA_PLATFORM wayland); its protocol objects live on an
// event queue of their own, so Qt's dispatching never sees them.
class WaylandIdleInhibition : public QObject {
    Q_OBJECT

public:
    // Watches the application's windows, from now on and those already shown.
    explicit WaylandIdleInhibition(QObject* parent = nullptr);
    ~WaylandIdleInhibition() override;
    WaylandIdleInhibition(const WaylandIdleInhibition&) = delete;
    WaylandIdleInhibition& operator=(const WaylandIdleInhibition&) = delete;

    // Empty while the compositor can be asked; otherwise why not, as one console line.
    [[nodiscard]] QString failure() const { return m_failure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window's surface, and the inhibitor made on it.
    struct Inhibitor {
        wl_surface* surface = nullptr;
        zwp_idle_inhibitor_v1* inhibitor = nullptr;
    };

    // The registry's listener: each global the compositor offers.
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void withdraw(void* data, wl_registry* registry, uint32_t name);
    static const wl_registry_listener kRegistryListener;

    void bindManager();
    void inhibitOn(QWindow* window);
    void release(QWindow* window);

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_registry* m_registry = nullptr;
    zwp_idle_inhibit_manager_v1* m_manager = nullptr;
    QHash<QWindow*, Inhibitor> m_inhibitors;
    QString m_failure;
};

// Holds a WaylandIdleInhibition until the application ends; says in one line
// when the compositor cannot be asked.
void inhibitWaylandIdleWhileRunning();

}  // namespace pantalla

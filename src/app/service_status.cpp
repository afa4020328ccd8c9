#include "app/service_status.h"

#include "platform/service_manager.h"

#include <QQuickWindow>

#include <algorithm>

namespace pantalla {

using namespace std::chrono;

ServiceStatus::ServiceStatus(Scheduler& scheduler) {
    if (const auto interval = service_manager::watchdogInterval()) {
        // Half the interval, as the manager asks, so one late tick is not yet a hang.
        const auto period = std::max(duration_cast<milliseconds>(*interval / 2), milliseconds(1));
        m_keepAlive = scheduler.periodic(period, [] { service_manager::notifyAlive(); });
    }
}

void ServiceStatus::readyAfterFirstFrame(QQuickWindow* window) {
    if (!service_manager::present()) {
        return;
    }
    // frameSwapped comes from the render thread; the notification is sent from
    // the GUI thread, and the connection goes with the first frame.
    connect(
        window, &QQuickWindow::frameSwapped, this, [] { service_manager::notifyReady(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace pantalla

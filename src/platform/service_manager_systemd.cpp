#include "platform/service_manager.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace pantalla::service_manager {

bool present() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && *socket != '\0';
}

std::optional<std::chrono::microseconds> watchdogInterval() {
    std::uint64_t microseconds = 0;
    // sd_watchdog_enabled also checks WATCHDOG_PID, so a child that inherited
    // the variables does not answer for its parent.
    if (!present() || sd_watchdog_enabled(0, &microseconds) <= 0 || microseconds == 0) {
        return std::nullopt;
    }
    return std::chrono::microseconds(microseconds);
}

// A failed notification is not reported: the manager that missed it acts on
// its own (a start that times out, a watchdog that fires), and says so in its journal.
void notifyReady() {
    sd_notify(0, "READY=1");
}

void notifyAlive() {
    sd_notify(0, "WATCHDOG=1");
}

}  // namespace pantalla::service_manager

#include "platform/service_manager.h"

// On Windows the session starts the player (a start-up entry or a scheduled
// task), and nothing there waits for it to say it is up or alive.
namespace pantalla::service_manager {

bool present() {
    return false;
}

std::optional<std::chrono::microseconds> watchdogInterval() {
    return std::nullopt;
}

void notifyReady() {}

void notifyAlive() {}

}  // namespace pantalla::service_manager

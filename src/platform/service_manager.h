#pragma once

#include <chrono>
#include <optional>

namespace pantalla {

// The service manager that started the player (systemd), told when the screen is
// up and, while the player runs, that it still answers. Where there is none (no
// NOTIFY_SOCKET; always on Windows) every call here does nothing and says nothing.
namespace service_manager {

// Whether a manager waits to hear from the player.
[[nodiscard]] bool present();

// How often the manager wants to hear that the player is alive; none when it
// does not watch this process.
[[nodiscard]] std::optional<std::chrono::microseconds> watchdogInterval();

// The player is up: its first frame is on screen.
void notifyReady();

// The player's event loop still turns.
void notifyAlive();

}  // namespace service_manager

}  // namespace pantalla

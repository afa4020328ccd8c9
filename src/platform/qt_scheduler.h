#pragma once

#include "platform/scheduler.h"

namespace pantalla {

// Timers of the Qt event loop of the calling thread.
class QtScheduler final : public Scheduler {
public:
    TimerHandle oneShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerHandle periodic(std::chrono::milliseconds period, std::function<void()> callback) override;
    [[nodiscard]] std::chrono::milliseconds now() const override;
};

}  // namespace pantalla

#pragma once

#include "platform/scheduler.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pantalla {

// Virtual time for tests: nothing fires until the test advances the clock, and
// then every timer fires at its own moment, in order, as often as it is due.
class ManualScheduler final : public Scheduler {
public:
    TimerHandle oneShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerHandle periodic(std::chrono::milliseconds period, std::function<void()> callback) override;

    // Moves virtual time forward by `duration`, firing what falls due on the way.
    void advance(std::chrono::milliseconds duration);
    [[nodiscard]] std::chrono::milliseconds now() const override { return m_now; }
    // Timers that are still armed.
    [[nodiscard]] int activeTimers() const;
    // When the next armed timer falls due; none when no timer is armed.
    [[nodiscard]] std::optional<std::chrono::milliseconds> nextDueTime() const;

    struct Entry;
    // Arms `entry` again, due its delay from now.
    void rearm(const std::shared_ptr<Entry>& entry);

private:
    TimerHandle schedule(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                         std::function<void()> callback);
    [[nodiscard]] std::shared_ptr<Entry> nextDue(std::chrono::milliseconds until) const;

    std::chrono::milliseconds m_now{0};
    std::uint64_t m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace pantalla

#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pantalla {

// A running timer; destroying the handle cancels it.
class Timer {
public:
    virtual ~Timer() = default;

    // Starts the wait again from now, as if the timer had just been made (a
    // one-shot timer that fired fires once more); allocates nothing.
    virtual void restart() = 0;
};

using TimerHandle = std::unique_ptr<Timer>;

// Where every timer of the player comes from. Production uses Qt timers on the
// event loop; tests install a manual scheduler (PlayerHooks) and advance time
// by hand.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    [[nodiscard]] virtual TimerHandle oneShot(std::chrono::milliseconds delay,
                                              std::function<void()> callback) = 0;
    [[nodiscard]] virtual TimerHandle periodic(std::chrono::milliseconds period,
                                               std::function<void()> callback) = 0;
    // Time on the scheduler's own steady clock, from an arbitrary start: what
    // lengths of time are measured with, so virtual time measures virtual lengths.
    [[nodiscard]] virtual std::chrono::milliseconds now() const = 0;

    // The scheduler of the process: the installed one (PlayerHooks), else Qt timers.
    static Scheduler& current();
};

}  // namespace pantalla

/*
 * Runs timers on a clock that moves only inside advance. Each timer is an entry shared between the
 * scheduler's list and the handle given to the caller; dropping the handle disarms the entry, and
 * restarting goes back through rearm. Advancing repeatedly picks the earliest armed entry, sets
 * the clock to its due time and runs its callback, so callbacks can add, cancel or restart timers
 * that still count within the same advance.
 */
#include "platform/manual_scheduler.h"

#include <algorithm>

namespace pantalla {

using std::chrono::milliseconds;

struct ManualScheduler::Entry {
    milliseconds due;
    milliseconds delay;   // from arming to the first firing
    milliseconds period;  // zero for a one-shot timer
    std::uint64_t sequence;
    std::function<void()> callback;
    bool armed = true;
};

namespace {

class ManualTimer final : public Timer {
public:
    ManualTimer(ManualScheduler& scheduler, std::shared_ptr<ManualScheduler::Entry> entry)
        : m_scheduler(scheduler), m_entry(std::move(entry)) {}
    // Touches only the shared entry, not the scheduler; the list drops the entry at the end of an
    // advance.
    ~ManualTimer() override { m_entry->armed = false; }
    ManualTimer(const ManualTimer&) = delete;
    ManualTimer& operator=(const ManualTimer&) = delete;

    void restart() override { m_scheduler.rearm(m_entry); }

private:
    ManualScheduler& m_scheduler;
    std::shared_ptr<ManualScheduler::Entry> m_entry;
};

}  // namespace

TimerHandle ManualScheduler::oneShot(milliseconds delay, std::function<void()> callback) {
    return schedule(std::max(delay, milliseconds(0)), milliseconds(0), std::move(callback));
}

TimerHandle ManualScheduler::periodic(milliseconds period, std::function<void()> callback) {
    // A zero period would fire forever within one advance; one millisecond is the floor.
    const auto step = std::max(period, milliseconds(1));
    return schedule(step, step, std::move(callback));
}

TimerHandle ManualScheduler::schedule(milliseconds delay, milliseconds period,
                                      std::function<void()> callback) {
    auto entry = std::make_shared<Entry>(
        Entry{m_now + delay, delay, period, m_sequence++, std::move(callback)});
    m_entries.push_back(entry);
    return std::make_unique<ManualTimer>(*this, entry);
}

void ManualScheduler::rearm(const std::shared_ptr<Entry>& entry) {
    entry->due = m_now + entry->delay;
    entry->sequence = m_sequence++;
    entry->armed = true;
    // A one-shot that fired in an earlier advance has left the list and must be added again; one
    // restarted before the clean-up is still there and must not be listed twice.
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end()) {
        m_entries.push_back(entry);
    }
}

std::shared_ptr<ManualScheduler::Entry> ManualScheduler::nextDue(milliseconds until) const {
    std::shared_ptr<Entry> next;
    for (const auto& entry : m_entries) {
        if (!entry->armed || entry->due > until) {
            continue;
        }
        // Equal due times are settled by sequence: whichever was armed first, or last fired first,
        // goes first.
        if (!next || std::tie(entry->due, entry->sequence) < std::tie(next->due, next->sequence)) {
            next = entry;
        }
    }
    return next;
}

void ManualScheduler::advance(milliseconds duration) {
    const milliseconds until = m_now + duration;
    while (auto entry = nextDue(until)) {
        m_now = entry->due;
        // The entry is updated before its callback runs, so a restart from inside the callback is
        // not overwritten. With a period of 10 ms, advancing 25 ms from 0 fires at 10 and 20,
        // leaves the timer due at 30 and the clock at 25.
        if (entry->period > milliseconds(0)) {
            entry->due += entry->period;
            entry->sequence = m_sequence++;
        } else {
            entry->armed = false;
        }
        const auto callback = entry->callback;  // the callback may cancel its own timer
        callback();
    }
    m_now = until;
    std::erase_if(m_entries, [](const auto& entry) { return !entry->armed; });
}

std::optional<milliseconds> ManualScheduler::nextDueTime() const {
    const auto next = nextDue(milliseconds::max());
    return next ? std::optional(next->due) : std::nullopt;
}

int ManualScheduler::activeTimers() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const auto& entry) { return entry->armed; }));
}

}  // namespace pantalla

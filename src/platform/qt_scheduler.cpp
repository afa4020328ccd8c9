/*
 * Implements the scheduler on QTimer: each handle owns a timer that is already running, and
 * destroying the handle stops it. The timers need an event loop in the thread that makes them.
 */
#include "platform/qt_scheduler.h"

#include <QTimer>

namespace pantalla {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds interval, bool singleShot, std::function<void()> callback) {
        // Qt's default coarse timers may be off by 5%, 50 ms in a second.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(singleShot);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [callback = std::move(callback)] { callback(); });
        m_timer.start();
    }

    // On a running timer this drops the current wait and begins a full interval.
    void restart() override { m_timer.start(); }

private:
    QTimer m_timer;
};

}  // namespace

TimerHandle QtScheduler::oneShot(std::chrono::milliseconds delay, std::function<void()> callback) {
    return std::make_unique<QtTimer>(delay, true, std::move(callback));
}

TimerHandle QtScheduler::periodic(std::chrono::milliseconds period,
                                  std::function<void()> callback) {
    return std::make_unique<QtTimer>(period, false, std::move(callback));
}

std::chrono::milliseconds QtScheduler::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace pantalla

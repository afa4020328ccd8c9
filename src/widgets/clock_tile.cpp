/*
 * Follows the wall clock with a chain of one-shot timers: each show() reads the time, signals only
 * a changed text and arms the next, until stopping drops the handle.
 */
#include "widgets/clock_tile.h"

#include "platform/wall_clock.h"

namespace pantalla {

QString clockText(const QDateTime& time) {
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

ClockTile::ClockTile(QObject* parent) : QObject(parent) {}

void ClockTile::setRunning(bool running) {
    if (m_running == running) {
        return;
    }
    m_running = running;
    if (m_running) {
        show();
    } else {
        m_nextSecond.reset();
    }
    Q_EMIT runningChanged();
}

void ClockTile::show() {
    const QDateTime now = WallClock::now();
    const QString text = clockText(now);
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    const int intoSecond = now.time().msec();
    // At 12:00:07.250 the wait is 750 ms; computing it afresh each time keeps delays from adding
    // up.
    m_nextSecond = Scheduler::current().oneShot(std::chrono::milliseconds(1000 - intoSecond),
                                                [this] { show(); });
}

}  // namespace pantalla

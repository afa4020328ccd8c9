/*
 * Reads the local time, from an installed source when there is one, and writes times with a
 * numeric UTC offset.
 */
#include "platform/wall_clock.h"

#include "platform/player_hooks.h"

#include <cstdlib>

namespace pantalla {

QDateTime WallClock::now() {
    if (const auto& source = PlayerHooks::current().wallClock) {
        return source();
    }
    return QDateTime::currentDateTime();
}

QString isoWithOffset(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is written apart, so the minutes come from the absolute value: -12600 s gives 210,
    // hence "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace pantalla

#pragma once

#include <QDateTime>

#include <functional>

namespace pantalla {

// Where the player reads the local date and time. Tests install a source that
// follows their virtual time (PlayerHooks).
class WallClock {
public:
    using Source = std::function<QDateTime()>;

    // The installed source's time, else the system clock's.
    [[nodiscard]] static QDateTime now();
};

// A time in ISO 8601 with milliseconds and its offset from UTC ("+01:00", never
// "Z"), as the operator's files write times.
[[nodiscard]] QString isoWithOffset(const QDateTime& time);

}  // namespace pantalla

#pragma once

#include <QDateTime>

#include <functional>

namespace pantalla {

// Where the player reads the local date and time. Tests install a source that
// follows their virtual time.
class WallClock {
public:
    using Source = std::function<QDateTime()>;

    [[nodiscard]] static QDateTime now();
    // Installs `source` for the process; an empty source restores the system clock.
    // Returns the source that was installed before.
    static Source install(Source source);
};

}  // namespace pantalla

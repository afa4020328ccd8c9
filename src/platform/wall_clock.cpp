#include "platform/wall_clock.h"

#include "platform/player_hooks.h"

namespace pantalla {

QDateTime WallClock::now() {
    if (const auto& source = PlayerHooks::current().wallClock) {
        return source();
    }
    return QDateTime::currentDateTime();
}

}  // namespace pantalla

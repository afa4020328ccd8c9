#include "platform/wall_clock.h"

namespace pantalla {

namespace {

WallClock::Source& installedSource() {
    static WallClock::Source source;
    return source;
}

}  // namespace

QDateTime WallClock::now() {
    if (const auto& source = installedSource()) {
        return source();
    }
    return QDateTime::currentDateTime();
}

WallClock::Source WallClock::install(Source source) {
    return std::exchange(installedSource(), std::move(source));
}

}  // namespace pantalla

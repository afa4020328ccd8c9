/*
 * Translates a ScreenState to its lower-case name and back by scanning one table, so both
 * directions agree as long as a new state is added there.
 */
#include "app/player_figures.h"

#include <array>
#include <utility>

namespace pantalla {

namespace {

const std::array<std::pair<ScreenState, const char*>, 5> kStateNames{{
    {ScreenState::Pairing, "pairing"},
    {ScreenState::Loading, "loading"},
    {ScreenState::Error, "error"},
    {ScreenState::Playing, "playing"},
    {ScreenState::Stopped, "stopped"},
}};

}  // namespace

QString stateName(ScreenState state) {
    for (const auto& [value, name] : kStateNames) {
        if (value == state) {
            return QString::fromLatin1(name);
        }
    }
    // Reached only for a value that is not among the table's five states.
    return {};
}

std::optional<ScreenState> stateFromName(const QString& name) {
    for (const auto& [value, text] : kStateNames) {
        if (name == QLatin1StringView(text)) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace pantalla

#pragma once

#include "app/player_figures.h"

#include <QByteArray>

#include <chrono>
#include <optional>

namespace pantalla {

// The status file's form of the figures: one JSON object, and back.
[[nodiscard]] QByteArray statusJson(const PlayerFigures& figures);
// None for a text that is not a status this player writes.
[[nodiscard]] std::optional<PlayerFigures> figuresFromStatus(const QByteArray& text);

// How a monitoring check sees a screen, with its exit code: 0 playing with a
// load that succeeded within `staleAfter`, 1 degraded (playing, but that load
// is older or the latest load failed), 2 nothing plays (pairing, loading, the
// error screen, stopped, or a status that stopped being kept).
struct Health {
    int exitCode = 2;
    QString summary;
};

// A status not rewritten for this long is one the player no longer keeps.
inline constexpr std::chrono::seconds kStatusKeptWithin{90};
inline constexpr std::chrono::seconds kDefaultStaleAfter{300};

// The health of `figures` at `now`; `playerRuns` says whether the process
// that wrote them is still there.
[[nodiscard]] Health healthOf(const PlayerFigures& figures, const QDateTime& now,
                              std::chrono::seconds staleAfter, bool playerRuns);

// The figures for a person, a line each, in Spanish like the player.
[[nodiscard]] QString describe(const PlayerFigures& figures, const QDateTime& now);

}  // namespace pantalla

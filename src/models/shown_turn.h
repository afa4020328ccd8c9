#pragma once

#include "models/element.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>

namespace pantalla {

// How an element's turn on show ended.
enum class TurnEnd {
    Played,  // its time ran out, or its video reached its end
    Failed,  // it could not be shown; `reason` says why
    Cut,     // it was cut short; `reason` says by what
};

// One element's turn on show in one section, as the play records keep it.
struct ShownTurn {
    QString sectionId;
    QString elementId;
    ElementType kind = ElementType::picture;
    QString medium;   // the media key; empty for clocks and weather tiles
    QDateTime start;  // local time, with its offset from UTC
    std::chrono::milliseconds shown{0};
    TurnEnd end = TurnEnd::Played;
    QString reason;  // empty for a turn played
};

// Why a turn was cut short.
namespace CutReason {
inline constexpr auto kNewDocument = "new document";
inline constexpr auto kCycleRestart = "cycle restart";
inline constexpr auto kVideoEndedOutOfSight = "a video out of sight ended";
inline constexpr auto kPlayerStopped = "player stopped";
}  // namespace CutReason

}  // namespace pantalla

Q_DECLARE_METATYPE(pantalla::ShownTurn)

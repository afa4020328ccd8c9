#pragma once

#include "models/shown_turn.h"

#include <QPointer>

#include <optional>

namespace pantalla {

class PlayReport;

// The turn of the element a section shows now: when it began, and how it is
// to end. A section begins one whenever its element on show changes and ends
// it with how it went; the ended turn goes to the play report, if any.
class TurnRecord {
public:
    void setReport(PlayReport* report);

    // Begins the turn of `element` in section `sectionId`, at this moment.
    void begin(const QString& sectionId, const ElementItem& element);
    // Whether a turn is open and shows `element` (same kind, id and medium).
    [[nodiscard]] bool shows(const ElementItem& element) const;
    // The open turn is to end as failed with `reason`, whenever it ends.
    void markFailed(const QString& reason);
    // Ends the open turn, if any: as played (or failed, if so marked), or as
    // cut short for `cutReason`.
    void end(const char* cutReason = nullptr);

private:
    QPointer<PlayReport> m_report;
    std::optional<ShownTurn> m_open;
    std::chrono::milliseconds m_began{0};  // on the scheduler's clock
};

}  // namespace pantalla

/*
 * Keeps at most one open turn and passes it to the play report, if there is one, once it closes.
 * Its outcome is settled in end(), where an earlier failure mark outranks a cut.
 */
#include "widgets/turn_record.h"

#include "platform/scheduler.h"
#include "platform/wall_clock.h"
#include "widgets/play_report.h"

namespace pantalla {

void TurnRecord::setReport(PlayReport* report) {
    m_report = report;
}

void TurnRecord::begin(const QString& sectionId, const ElementItem& element) {
    // Without a cut reason, a turn still open is reported as it went; to record a cut, call end()
    // with the reason first.
    end();
    ShownTurn turn;
    turn.sectionId = sectionId;
    turn.elementId = element.id;
    turn.kind = element.type;
    turn.medium = hasMediaFile(element) ? element.value : QString();
    turn.start = WallClock::now();
    m_open = std::move(turn);
    // The length shown is measured from here, independently of the wall-clock start.
    m_began = Scheduler::current().now();
}

bool TurnRecord::shows(const ElementItem& element) const {
    return m_open && m_open->kind == element.type && m_open->elementId == element.id &&
           m_open->medium == (hasMediaFile(element) ? element.value : QString());
}

void TurnRecord::markFailed(const QString& reason) {
    if (m_open) {
        m_open->end = TurnEnd::Failed;
        m_open->reason = reason;
    }
}

void TurnRecord::end(const char* cutReason) {
    if (!m_open) {
        return;
    }
    ShownTurn turn = std::move(*m_open);
    // Emptied before reporting, so a repeated end() reports nothing twice.
    m_open.reset();
    turn.shown = std::max(Scheduler::current().now() - m_began, std::chrono::milliseconds(0));
    // A failure says more than the cut that came after it.
    if (cutReason != nullptr && turn.end != TurnEnd::Failed) {
        turn.end = TurnEnd::Cut;
        turn.reason = QString::fromUtf8(cutReason);
        // A stopping report replaces the caller's reason, but only for cut turns.
        if (m_report && m_report->isStopping()) {
            turn.reason = QString::fromUtf8(CutReason::kPlayerStopped);
        }
    }
    if (m_report) {
        m_report->report(turn);
    }
}

}  // namespace pantalla

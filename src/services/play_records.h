#pragma once

#include "models/shown_turn.h"
#include "platform/scheduler.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace pantalla {

// The play records: one JSON line per turn on show, in one file a day
// (YYYY-MM-DD.jsonl, by the local date the turn began) under one folder.
namespace PlayRecords {

// The folder under the per-user state folder ($XDG_STATE_HOME/pantalla/plays).
[[nodiscard]] QString defaultFolder();
// The record of `turn`: one line of JSON, ending in a line feed.
[[nodiscard]] QByteArray lineOf(const ShownTurn& turn);
// The turn a line tells; none for a line that is not a whole record.
[[nodiscard]] std::optional<ShownTurn> turnOf(const QByteArray& line);

// What a folder of records holds from a day on.
struct Read {
    std::vector<ShownTurn> turns;
    int skippedLines = 0;  // not a record: cut by a crash, or spoilt
};
// Reads the files of `since` and later (all without it), in order, handing
// each turn to `take` as it goes, so months of records need no memory; answers
// the lines that are no record. A last line without its line feed was cut
// while being written and is left out.
int forEach(const QString& folder, std::optional<QDate> since,
            const std::function<void(ShownTurn&&)>& take);
// All the turns at once, for a day or a test.
[[nodiscard]] Read read(const QString& folder, std::optional<QDate> since = std::nullopt);

// On the disk worker: appends `lines` to the file of each day, after taking
// away a last line left half-written, and forces them to the disk; then, once
// a day, removes the files of days more than `keepDays` before `today`.
// Answers the failure, empty when none.
[[nodiscard]] QString append(const QString& folder, const QMap<QString, QByteArray>& lines);
void removeOlderThan(const QString& folder, QDate today, int keepDays);

}  // namespace PlayRecords

// Keeps the play records off the GUI thread: the lines of the turns that end
// are gathered and handed to the disk worker's lane a second later in one
// write per file, so a crash loses at most that second. At most
// kMaxPendingLines wait; beyond them lines are dropped and counted.
class PlayRecordWriter {
public:
    static constexpr std::chrono::seconds kGatherFor{1};
    static constexpr qsizetype kMaxPendingLines = 20000;

    // Writes under `folder` on `lane` (one thread, which must outlive the
    // writing); keeps `keepDays` days.
    PlayRecordWriter(QString folder, int keepDays, QThreadPool& lane);
    // Hands what is gathered to the lane.
    ~PlayRecordWriter();
    PlayRecordWriter(const PlayRecordWriter&) = delete;
    PlayRecordWriter& operator=(const PlayRecordWriter&) = delete;

    void add(const ShownTurn& turn);
    // Hands what is gathered to the lane now.
    void flush();
    [[nodiscard]] qint64 droppedLines() const { return m_dropped; }

private:
    struct LaneState;

    QString m_folder;
    int m_keepDays;
    QThreadPool& m_lane;
    QMap<QString, QByteArray> m_pending;  // day → its lines
    qsizetype m_pendingLines = 0;
    qint64 m_dropped = 0;
    TimerHandle m_gathering;
    std::shared_ptr<LaneState> m_laneState;
};

}  // namespace pantalla

#pragma once

#include "models/shown_turn.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <vector>

namespace pantalla::status {

// What the play records say of one medium (a picture, a video, or the clock
// or the weather tile, which have none).
struct MediumSum {
    QString medium;
    qint64 plays = 0;  // turns on show: played, or cut short
    qint64 shownMilliseconds = 0;
    qint64 failures = 0;  // turns that failed
};

// Sums turns per medium as they come.
class MediumSums {
public:
    void add(const ShownTurn& turn);
    // The sums, by the media's names.
    [[nodiscard]] std::vector<MediumSum> sums() const;

private:
    QMap<QString, MediumSum> m_sums;
};

// The sums of `turns` per medium, by name.
[[nodiscard]] std::vector<MediumSum> sumPerMedium(const std::vector<ShownTurn>& turns);

// A table for a person.
[[nodiscard]] QByteArray summaryTable(const std::vector<MediumSum>& sums);
// CSV (RFC 4180) with a header row; a name a spreadsheet would take for a
// formula is quoted as text.
[[nodiscard]] QByteArray summaryCsv(const std::vector<MediumSum>& sums);

}  // namespace pantalla::status

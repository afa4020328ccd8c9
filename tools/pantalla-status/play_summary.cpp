/*
 * Totals shown turns per medium and renders the totals as a padded text table or as CSV. Turns
 * enter through MediumSums::add, which keeps one entry per name in a map, so the sums come out in
 * name order and both renderers keep the order they are given. Time stays in whole milliseconds
 * until it is rendered, so rounding does not build up across turns.
 */
#include "play_summary.h"

namespace pantalla::status {

namespace {

// A turn without a medium goes under its element type in parentheses, so such turns of one kind
// share a row.
QString mediumOf(const ShownTurn& turn) {
    return turn.medium.isEmpty() ? QStringLiteral("(%1)").arg(elementTypeName(turn.kind))
                                 : turn.medium;
}

// One decimal, always with a point whatever the locale: 12345 gives 12.3. A decimal comma would
// split the CSV field.
QByteArray seconds(qint64 milliseconds) {
    return QByteArray::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1);
}

// A field as CSV writes it; a leading =, +, - or @ gets an apostrophe so that
// a spreadsheet shows the name instead of running it.
QByteArray csvField(const QString& text) {
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@").contains(value.front())) {
        value.prepend(u'\'');
    }
    // Quoting follows the apostrophe so that it lands inside the quotes: =a,b becomes "'=a,b".
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') ||
        value.contains(u'\r')) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too.
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = u'"' + value + u'"';
    }
    return value.toUtf8();
}

}  // namespace

void MediumSums::add(const ShownTurn& turn) {
    const QString medium = mediumOf(turn);
    // The first turn of a medium inserts a zeroed sum, so one that only ever failed still gets a
    // row with 0 plays.
    MediumSum& sum = m_sums[medium];
    sum.medium = medium;
    if (turn.end == TurnEnd::Failed) {
        ++sum.failures;
    } else {
        ++sum.plays;
        sum.shownMilliseconds += turn.shown.count();
    }
}

std::vector<MediumSum> MediumSums::sums() const {
    return {m_sums.cbegin(), m_sums.cend()};
}

std::vector<MediumSum> sumPerMedium(const std::vector<ShownTurn>& turns) {
    MediumSums sums;
    for (const ShownTurn& turn : turns) {
        sums.add(turn);
    }
    return sums.sums();
}

QByteArray summaryTable(const std::vector<MediumSum>& sums) {
    // Starts at the header's width, so short names cannot push the columns out of line; the
    // negative field width below aligns names left.
    qsizetype width = QStringLiteral("medio").size();
    for (const MediumSum& sum : sums) {
        width = std::max(width, sum.medium.size());
    }
    QByteArray table = QStringLiteral("%1  %2  %3  %4\n")
                           .arg(QStringLiteral("medio"), -static_cast<int>(width))
                           .arg(QStringLiteral("pases"), 8)
                           .arg(QStringLiteral("segundos"), 12)
                           .arg(QStringLiteral("fallos"), 7)
                           .toUtf8();
    for (const MediumSum& sum : sums) {
        table += QStringLiteral("%1  %2  %3  %4\n")
                     .arg(sum.medium, -static_cast<int>(width))
                     .arg(sum.plays, 8)
                     .arg(QString::fromLatin1(seconds(sum.shownMilliseconds)), 12)
                     .arg(sum.failures, 7)
                     .toUtf8();
    }
    return table;
}

QByteArray summaryCsv(const std::vector<MediumSum>& sums) {
    QByteArray csv = "medium,plays,seconds_shown,failures\r\n";
    for (const MediumSum& sum : sums) {
        csv += csvField(sum.medium) + ',' + QByteArray::number(sum.plays) + ',' +
               seconds(sum.shownMilliseconds) + ',' + QByteArray::number(sum.failures) + "\r\n";
    }
    return csv;
}

}  // namespace pantalla::status

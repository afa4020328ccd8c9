/*
 * Turns shown turns into JSON lines, gathers them by day, appends them to that day's file, and
 * reads them back. A turn given to the writer goes through lineOf into m_pending; a one-shot
 * timer, or the destructor, then calls flush, which moves the lines into a lane job that appends
 * them, prunes old files when the date has changed and reports a new failure. The pending lines
 * stay with the calling side, while LaneState is used only by the lane's jobs. Reading goes
 * through forEach and turnOf, which refuses kind and end names that lineOf would not write.
 */
#include "services/play_records.h"

#include "platform/file_sync.h"
#include "platform/log_categories.h"
#include "platform/user_folders.h"
#include "platform/wall_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace pantalla {

namespace {

constexpr qint64 kTailSearchStep = 4096;

QString endName(TurnEnd end) {
    switch (end) {
        case TurnEnd::Failed:
            return QStringLiteral("failed");
        case TurnEnd::Cut:
            return QStringLiteral("cut");
        // Played leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        case TurnEnd::Played:
            break;
    }
    return QStringLiteral("played");
}

// The spellings must match endName exactly, case included, or written records would be read back
// as skipped lines.
std::optional<TurnEnd> endFromName(const std::string& name) {
    if (name == "played") {
        return TurnEnd::Played;
    }
    if (name == "failed") {
        return TurnEnd::Failed;
    }
    if (name == "cut") {
        return TurnEnd::Cut;
    }
    return std::nullopt;
}

// Compares with elementTypeName, which lineOf also writes with, so the spellings cannot drift
// apart. A kind left out of this list reads back as none.
std::optional<ElementType> kindFromName(const std::string& name) {
    for (const ElementType kind :
         {ElementType::picture, ElementType::video, ElementType::clock, ElementType::weather}) {
        if (elementTypeName(kind).toStdString() == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// Null and other non-string values become an empty string, which is how an empty medium, written
// as null, comes back.
QString fromJson(const nlohmann::json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Cuts a last line left without its line feed, so later lines start on their own.
QString dropHalfLine(QFile& file) {
    qint64 end = file.size();
    if (end == 0) {
        return {};
    }
    // Searches backwards in steps for the last line feed. In a 10000-byte file whose last line
    // feed is at 5000, the first step reads from 5904 and finds none; the second starts at 1808
    // and finds it at index 3192, so end becomes 5001. With no line feed at all, end reaches 0 and
    // the file is emptied.
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - kTailSearchStep);
        if (!file.seek(from)) {
            return file.errorString();
        }
        const QByteArray tail = file.read(end - from);
        if (tail.size() != end - from) {
            return file.errorString();
        }
        const qsizetype lineFeed = tail.lastIndexOf('\n');
        // The size check limits this to the first step: a line feed that ends an earlier chunk
        // still has a half line after it.
        if (lineFeed == tail.size() - 1 && end == file.size()) {
            return {};  // whole
        }
        if (lineFeed >= 0) {
            end = from + lineFeed + 1;
            break;
        }
        end = from;
    }
    return file.resize(end) ? QString() : file.errorString();
}

QString appendToFile(const QString& path, const QByteArray& lines) {
    QFile file(path);
    // ReadWrite creates a missing file and keeps what an existing one holds. Without buffering, a
    // short write shows in the count that write returns.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    if (QString failure = dropHalfLine(file); !failure.isEmpty()) {
        return failure;
    }
    if (!file.seek(file.size()) || file.write(lines) != lines.size()) {
        // Whatever part of the lines went out is cut again the next time.
        return file.errorString();
    }
    return syncToDisk(file) ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

namespace PlayRecords {

QString defaultFolder() {
    return userStateFolder() + QStringLiteral("/pantalla/plays");
}

QByteArray lineOf(const ShownTurn& turn) {
    nlohmann::ordered_json record;
    record["section"] = turn.sectionId.toStdString();
    record["element"] = turn.elementId.toStdString();
    record["kind"] = elementTypeName(turn.kind).toStdString();
    // An empty medium is written as null, whereas an empty reason is left out; turnOf reads both
    // back as empty.
    record["medium"] = turn.medium.isEmpty() ? nlohmann::ordered_json()
                                             : nlohmann::ordered_json(turn.medium.toStdString());
    record["start"] = isoWithOffset(turn.start).toStdString();
    record["shown_ms"] = turn.shown.count();
    record["end"] = endName(turn.end).toStdString();
    if (!turn.reason.isEmpty()) {
        record["reason"] = turn.reason.toStdString();
    }
    // dump escapes line feeds inside strings, so a record stays on one line. The replace handler
    // substitutes invalid UTF-8, where the default handler would throw.
    return QByteArray::fromStdString(
               record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
           '\n';
}

std::optional<ShownTurn> turnOf(const QByteArray& line) {
    // With exceptions off, broken JSON gives a discarded value, which is not an object. Each
    // contains comes before its lookup because operator[] on a const object requires the key to
    // exist.
    const nlohmann::json record = nlohmann::json::parse(line.toStdString(), nullptr, false);
    if (!record.is_object() || !record.contains("kind") || !record["kind"].is_string() ||
        !record.contains("end") || !record["end"].is_string() || !record.contains("shown_ms") ||
        !record["shown_ms"].is_number_integer() || !record.contains("start") ||
        !record["start"].is_string()) {
        return std::nullopt;
    }
    const auto kind = kindFromName(record["kind"].get<std::string>());
    const auto end = endFromName(record["end"].get<std::string>());
    const QDateTime start = QDateTime::fromString(fromJson(record["start"]), Qt::ISODateWithMs);
    if (!kind || !end || !start.isValid()) {
        return std::nullopt;
    }
    ShownTurn turn;
    // A missing section, element, medium or reason becomes null and then an empty string; it does
    // not make the record invalid.
    turn.sectionId = fromJson(record.value("section", nlohmann::json()));
    turn.elementId = fromJson(record.value("element", nlohmann::json()));
    turn.kind = *kind;
    turn.medium = fromJson(record.value("medium", nlohmann::json()));
    turn.start = start;
    turn.shown = std::chrono::milliseconds(record["shown_ms"].get<qint64>());
    turn.end = *end;
    turn.reason = fromJson(record.value("reason", nlohmann::json()));
    return turn;
}

int forEach(const QString& folder, std::optional<QDate> since,
            const std::function<void(ShownTurn&&)>& take) {
    int skippedLines = 0;
    // ISO dates sort by name in date order, so the oldest day is read first.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // Chops the six characters of ".jsonl"; a file whose remaining name is not an ISO date is
        // passed over.
        const QDate day = QDate::fromString(name.chopped(6), Qt::ISODate);
        if (!day.isValid() || (since && day < *since)) {
            continue;
        }
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            std::optional<ShownTurn> turn;
            // readLine keeps the line feed, so a line without one was cut and counts as skipped.
            // Blank lines are not counted.
            if (line.endsWith('\n')) {
                turn = turnOf(line);
            }
            if (turn) {
                take(std::move(*turn));
            } else if (!line.trimmed().isEmpty()) {
                ++skippedLines;
            }
        }
    }
    return skippedLines;
}

Read read(const QString& folder, std::optional<QDate> since) {
    Read result;
    result.skippedLines = forEach(
        folder, since, [&result](ShownTurn&& turn) { result.turns.push_back(std::move(turn)); });
    return result;
}

QString append(const QString& folder, const QMap<QString, QByteArray>& lines) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("no se pudo crear %1").arg(folder);
    }
    // QMap iterates in key order, so the oldest day is written first; the first failure ends the
    // loop.
    for (auto day = lines.cbegin(); day != lines.cend(); ++day) {
        const QString path = QDir(folder).filePath(day.key() + QStringLiteral(".jsonl"));
        if (const QString failure = appendToFile(path, day.value()); !failure.isEmpty()) {
            return QStringLiteral("no se pudo escribir %1: %2").arg(path, failure);
        }
    }
    return {};
}

void removeOlderThan(const QString& folder, QDate today, int keepDays) {
    // Today counts as one of the kept days: with keepDays 7 on the 10th, oldestKept is the 4th,
    // and the 4th to the 10th stay.
    const QDate oldestKept = today.addDays(1 - static_cast<qint64>(keepDays));
    QDir directory(folder);
    for (const QString& name : directory.entryList({QStringLiteral("*.jsonl")}, QDir::Files)) {
        const QDate day = QDate::fromString(name.chopped(6), Qt::ISODate);
        if (day.isValid() && day < oldestKept) {
            directory.remove(name);
        }
    }
}

}  // namespace PlayRecords

// What the lane's jobs share: the day the old files were last looked at, and
// the failure last told, so a disk that keeps failing is told of once.
struct PlayRecordWriter::LaneState {
    // Null at first, so the first job prunes.
    QDate prunedOn;
    QString lastFailure;
};

PlayRecordWriter::PlayRecordWriter(QString folder, int keepDays, QThreadPool& lane)
    : m_folder(std::move(folder)),
      m_keepDays(keepDays),
      m_lane(lane),
      m_laneState(std::make_shared<LaneState>()) {}

PlayRecordWriter::~PlayRecordWriter() {
    flush();
}

void PlayRecordWriter::add(const ShownTurn& turn) {
    if (m_pendingLines >= kMaxPendingLines) {
        // m_dropped is never reset, so only the first drop in the writer's life is logged.
        if (m_dropped++ == 0) {
            qCWarning(lcOperator).noquote()
                << QStringLiteral(
                       "registro de reproducción: el disco no da abasto, se pierden "
                       "registros (más de %1 esperando)")
                       .arg(kMaxPendingLines);
        }
        return;
    }
    // Keyed by the start date, so a turn that runs past midnight is kept whole under the day it
    // began.
    m_pending[turn.start.date().toString(Qt::ISODate)] += PlayRecords::lineOf(turn);
    ++m_pendingLines;
    // The first line starts the timer and later ones do not push it back, so a steady run of turns
    // cannot keep delaying the write.
    if (!m_gathering) {
        m_gathering = Scheduler::current().oneShot(kGatherFor, [this] { flush(); });
    }
}

void PlayRecordWriter::flush() {
    m_gathering.reset();
    if (m_pending.isEmpty()) {
        return;
    }
    // The job captures copies and the shared state, not this, so it can run after the writer is
    // gone. LaneState needs no lock because the lane has one thread.
    m_lane.start([folder = m_folder, lines = std::exchange(m_pending, {}), keepDays = m_keepDays,
                  today = WallClock::now().date(), state = m_laneState] {
        const QString failure = PlayRecords::append(folder, lines);
        if (state->prunedOn != today) {
            state->prunedOn = today;
            PlayRecords::removeOlderThan(folder, today, keepDays);
        }
        // An empty failure is stored too, so a success between two equal failures lets the second
        // be told again.
        if (failure != state->lastFailure) {
            state->lastFailure = failure;
            if (!failure.isEmpty()) {
                // Queued to the application object, so the warning is logged on that object's
                // thread and not on the lane.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [failure] {
                        qCWarning(lcOperator).noquote()
                            << QStringLiteral("registro de reproducción: %1").arg(failure);
                    },
                    Qt::QueuedConnection);
            }
        }
    });
    m_pendingLines = 0;
}

}  // namespace pantalla

// The turns a section reports as they end, and their records on disk.
#include "play_summary.h"
#include "services/disk_worker.h"
#include "services/play_records.h"
#include "support/fake_video_player.h"
#include "support/records.h"
#include "support/test_environment.h"
#include "widgets/play_report.h"
#include "widgets/section_cycle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Virtual time zero stands for this moment. The fixed offset of one hour keeps the results
// independent of the time zone of the machine.
const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 30), Qt::OffsetFromUTC, 3600);

// The value is what a picture's or video's turn later reports as its medium; a clock is given
// none.
ElementItem named(ElementType type, const QString& id, std::int64_t seconds, QString value = {}) {
    ElementItem item = element(type, seconds, {}, std::move(value));
    item.id = id;
    return item;
}

// A picture turn with fixed times. Its 2500 ms matter to the sums and to the day files below, so
// changing them changes the numbers expected there.
ShownTurn turnOf(const QString& element, TurnEnd end, const QString& reason = {}) {
    ShownTurn turn;
    turn.sectionId = u"s-1"_s;
    turn.elementId = element;
    turn.kind = ElementType::picture;
    turn.medium = u"media/"_s + element + u".png"_s;
    turn.start = kStart;
    turn.shown = 2500ms;
    turn.end = end;
    turn.reason = reason;
    return turn;
}

// A missing file and an empty one both give an empty array, so a comparison with expected lines
// fails for either.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held, and a partial write counts as failure. The file closes as the
// function returns, so callers can read it straight away.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace

// Follows a turn along its whole way. A SectionCycle running on virtual time reports ended turns
// to the PlayReport, whose signal fills m_turns; the first tests check that list. The later ones
// start from hand-made turns and check their text form, the writer that gathers them into day
// files, reading and removing those files, and the sums per medium.
class PlayRecordsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ClockAt> m_clock;
    std::unique_ptr<FakeVideoPlayers> m_players;
    std::unique_ptr<PlayReport> m_report;
    // Filled by the connection made in init(), in the order in which the turns end.
    std::vector<ShownTurn> m_turns;
    std::unique_ptr<SectionCycle> m_section;
    std::unique_ptr<QTemporaryDir> m_dir;

    // The identifier and the report are set before the start, so that the very first turn already
    // carries the one and reaches the other. The reference returned is valid until cleanup() or
    // the next call.
    SectionCycle& startWith(std::shared_ptr<Playlist> playlist) {
        m_section = std::make_unique<SectionCycle>();
        m_section->setSectionId(u"s-1"_s);
        m_section->setPlayReport(m_report.get());
        m_section->setPlaylist(std::move(playlist));
        m_section->start();
        m_section->build();
        return *m_section;
    }

    [[nodiscard]] QDateTime at(std::chrono::milliseconds since) const {
        return kStart.addMSecs(since.count());
    }

private Q_SLOTS:
    void init() {
        m_time = std::make_unique<VirtualTime>();
        // The wall clock is derived from virtual time, so start times and durations agree: after
        // advancing 3 s it reads 09:30:03. The function reads m_time, which therefore has to exist
        // first and go last.
        m_clock = std::make_unique<ClockAt>(
            [this] { return kStart.addMSecs(m_time->scheduler().now().count()); });
        m_players = std::make_unique<FakeVideoPlayers>();
        m_report = std::make_unique<PlayReport>();
        // One test object serves all the tests, so turns from the previous one would otherwise
        // remain.
        m_turns.clear();
        connect(m_report.get(), &PlayReport::turnEnded, this,
                [this](const ShownTurn& turn) { m_turns.push_back(turn); });
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        // The section goes first because it holds a plain pointer to the report, and the clock
        // goes before the virtual time that its function reads.
        m_section.reset();
        m_report.reset();
        m_players.reset();
        m_clock.reset();
        m_time.reset();
        m_dir.reset();
    }

    // Each turn that ends is one record: its element, when it began and how long it lasted.
    void turnsAreReportedAsTheyEnd() {
        startWith(playlistOf({named(ElementType::picture, u"e-1"_s, 2, u"a.png"_s),
                              named(ElementType::clock, u"e-2"_s, 3)}));
        m_time->advance(10s);
        // One cycle takes 2 + 3 = 5 s, so turns end at 2, 5, 7 and 10 s. The one that ends exactly
        // as the advance stops is included.
        QCOMPARE(m_turns.size(), 4U);
        const std::chrono::milliseconds starts[] = {0ms, 2000ms, 5000ms, 7000ms};
        for (std::size_t i = 0; i < m_turns.size(); ++i) {
            const ShownTurn& turn = m_turns[i];
            const bool picture = i % 2 == 0;
            QCOMPARE(turn.sectionId, u"s-1"_s);
            QCOMPARE(turn.elementId, picture ? u"e-1"_s : u"e-2"_s);
            QCOMPARE(elementTypeName(turn.kind),
                     elementTypeName(picture ? ElementType::picture : ElementType::clock));
            QCOMPARE(turn.medium, picture ? u"a.png"_s : QString());
            QCOMPARE(turn.start, at(starts[i]));
            QCOMPARE(turn.shown, picture ? 2000ms : 3000ms);
            QCOMPARE(turn.end, TurnEnd::Played);
            QVERIFY(turn.reason.isEmpty());
        }
    }

    void aNewDocumentCutsTheTurnOnShow_data() {
        QTest::addColumn<bool>("shortened");
        QTest::newRow("the playlist shortened under it") << true;
        QTest::newRow("another element in its place") << false;
    }

    // A reload that no longer has the element on show at its place ends its
    // turn there; the same document again ends nothing.
    void aNewDocumentCutsTheTurnOnShow() {
        QFETCH(bool, shortened);
        auto& section =
            startWith(playlistOf({named(ElementType::picture, u"e-1"_s, 2, u"a.png"_s),
                                  named(ElementType::picture, u"e-2"_s, 5, u"b.png"_s)}));
        // By now e-1 has played its 2 s and e-2 has been on show for 1 s.
        m_time->advance(3s);
        // A new playlist object with the same contents: what counts is whether the element at this
        // place is still the same, not whether the object is.
        section.setPlaylist(playlistOf({named(ElementType::picture, u"e-1"_s, 2, u"a.png"_s),
                                        named(ElementType::picture, u"e-2"_s, 5, u"b.png"_s)}));
        section.build();
        QCOMPARE(m_turns.size(), 1U);  // only e-1, played

        section.setPlaylist(
            shortened ? playlistOf({named(ElementType::picture, u"e-1"_s, 2, u"a.png"_s)})
                      : playlistOf({named(ElementType::picture, u"e-1"_s, 2, u"a.png"_s),
                                    named(ElementType::picture, u"e-9"_s, 5, u"z.png"_s)}));
        section.build();
        QCOMPARE(m_turns.size(), 2U);
        QCOMPARE(m_turns[1].elementId, u"e-2"_s);
        // From 2 s to 3 s, the time really shown and not the 5 s planned.
        QCOMPARE(m_turns[1].shown, 1000ms);
        QCOMPARE(m_turns[1].end, TurnEnd::Cut);
        QCOMPARE(m_turns[1].reason, QString::fromUtf8(CutReason::kNewDocument));

        // The element now on show has its own turn from here on.
        m_time->advance(5s);
        // The number depends on the row. After the cut at 3 s the shortened list ends e-1 at 5 s
        // and 7 s, which makes four turns by 8 s; the other row ends e-9 at 8 s, which makes
        // three.
        QVERIFY(m_turns.size() >= 3U);
        QCOMPARE(m_turns[2].elementId, shortened ? u"e-1"_s : u"e-9"_s);
        // The new turn begins at the moment of the cut and does not inherit the start of e-2 at 2
        // s.
        QCOMPARE(m_turns[2].start, at(3s));
    }

    // A video that cannot start is recorded as failed, with why, for the
    // time its failure sign was on show.
    void aFailedVideoIsRecordedAsFailed() {
        startWith(playlistOf({named(ElementType::video, u"e-v"_s, 10, u"clip.mp4"_s),
                              named(ElementType::picture, u"e-p"_s, 4, u"a.png"_s)}));
        m_time->advance(500ms);
        QVERIFY(m_players->last() != nullptr);
        // Fails the fake player's pending initialisation; the text has to find its way into the
        // reason of the record.
        m_players->last()->fail(FakeVideoPlayer::Request::Initialize, u"no es un vídeo"_s);
        m_time->advance(2s);
        QCOMPARE(m_turns.size(), 1U);
        QCOMPARE(elementTypeName(m_turns[0].kind), elementTypeName(ElementType::video));
        QCOMPARE(m_turns[0].medium, u"clip.mp4"_s);
        QCOMPARE(m_turns[0].end, TurnEnd::Failed);
        QVERIFY2(m_turns[0].reason.contains(u"no es un vídeo"_s), qPrintable(m_turns[0].reason));
        // The 500 ms before the failure plus the 2 s after it. The turn then ends early instead of
        // lasting its planned 10 s.
        QCOMPARE(m_turns[0].shown, 2500ms);
    }

    // A section taken off the screen cuts its turn; as the player stops, the record says so.
    void disposalCutsTheTurn_data() {
        QTest::addColumn<bool>("stopping");
        QTest::newRow("a section removed") << false;
        QTest::newRow("the player stopping") << true;
    }

    void disposalCutsTheTurn() {
        QFETCH(bool, stopping);
        auto& section = startWith(playlistOf({named(ElementType::weather, u"e-w"_s, 8)}));
        m_time->advance(1500ms);
        if (stopping) {
            // Has to come before the disposal, because the reason is settled when the turn is cut.
            m_report->setStopping();
        }
        section.dispose();
        QCOMPARE(m_turns.size(), 1U);
        QCOMPARE(m_turns[0].end, TurnEnd::Cut);
        QCOMPARE(m_turns[0].shown, 1500ms);
        QCOMPARE(m_turns[0].reason,
                 QString::fromUtf8(stopping ? CutReason::kPlayerStopped : CutReason::kNewDocument));
        // Longer than the 8 s of the element: a timer left running after the disposal would report
        // the turn a second time.
        m_time->advance(10s);
        QCOMPARE(m_turns.size(), 1U);
    }

    void linesReadBackAsTheyWereWritten_data() {
        QTest::addColumn<ShownTurn>("turn");
        QTest::newRow("played") << turnOf(u"e-1"_s, TurnEnd::Played);
        // The line break inside the reason has to be escaped, or the record would spread over two
        // lines of the file.
        QTest::newRow("failed, a reason with quotes and accents")
            << turnOf(u"e-2"_s, TurnEnd::Failed, u"no se abrió \"x\" en 20 s\n"_s);
        ShownTurn clock = turnOf(u"e-3"_s, TurnEnd::Cut, u"cycle restart"_s);
        clock.kind = ElementType::clock;
        clock.medium.clear();
        // The offset is -16200 s, that is -04:30, and the 999 ms show whether the fraction
        // survives.
        clock.start = QDateTime(QDate(2026, 7, 4), QTime(23, 59, 59, 999), Qt::OffsetFromUTC,
                                -4 * 3600 - 1800);
        QTest::newRow("cut, a clock, behind UTC") << clock;
    }

    void linesReadBackAsTheyWereWritten() {
        QFETCH(ShownTurn, turn);
        const QByteArray line = PlayRecords::lineOf(turn);
        QVERIFY(line.endsWith('\n'));
        // Files are split into records at line breaks, so the only one allowed is the one at the
        // end.
        QCOMPARE(line.count('\n'), 1);
        const std::optional<ShownTurn> read = PlayRecords::turnOf(line);
        QVERIFY(read);
        QCOMPARE(read->sectionId, turn.sectionId);
        QCOMPARE(read->elementId, turn.elementId);
        QCOMPARE(elementTypeName(read->kind), elementTypeName(turn.kind));
        QCOMPARE(read->medium, turn.medium);
        QCOMPARE(read->start, turn.start);
        // QDateTime compares moments, so two equal times may still differ in offset; it needs a
        // check of its own.
        QCOMPARE(read->start.offsetFromUtc(), turn.start.offsetFromUtc());
        QCOMPARE(read->shown, turn.shown);
        QCOMPARE(read->end, turn.end);
        QCOMPARE(read->reason, turn.reason);
    }

    void timesCarryTheirOffset_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("written");
        // UTC is written as +00:00 and not as Z, so all times have the same shape.
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)
                             << u"2026-01-02T03:04:05.006+00:00"_s;
        QTest::newRow("east") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC,
                                           3600)
                              << u"2026-01-02T03:04:05.000+01:00"_s;
        // The sign covers hours and minutes together: -(4 * 3600 + 1800) s becomes -04:30.
        QTest::newRow("west, half hours")
            << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(4 * 3600 + 1800))
            << u"2026-01-02T03:04:05.000-04:30"_s;
    }

    void timesCarryTheirOffset() {
        QFETCH(QDateTime, time);
        QFETCH(QString, written);
        QCOMPARE(isoWithOffset(time), written);
    }

    // Lines go to the disk a second after their turns, one file per day.
    void theWriterKeepsOneFileADay() {
        const QString folder = m_dir->filePath(u"plays"_s);
        // Outlives the inner block, because the writer hands over its last lines as it is
        // destroyed.
        DiskWorker disk;
        {
            PlayRecordWriter writer(folder, 90, disk.housekeeping());
            ShownTurn late = turnOf(u"e-1"_s, TurnEnd::Played);
            // Shown for 2.5 s, this turn ends after midnight yet belongs to the file of 1 March:
            // the day is that of the start. It is also the day in the turn's own offset, since the
            // early turn below starts at 23:00:01 UTC on 1 March but goes to the file of 2 March.
            late.start = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58), Qt::OffsetFromUTC, 3600);
            ShownTurn early = turnOf(u"e-2"_s, TurnEnd::Played);
            early.start = QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1), Qt::OffsetFromUTC, 3600);
            writer.add(late);
            writer.add(early);
            writer.add(late);
            // Waiting first makes the next check meaningful: the folder is missing because nothing
            // was handed over, not because the worker is slow.
            disk.waitForDone();
            QVERIFY(!QDir(folder).exists());  // gathered for a second first
            m_time->advance(1s);
            // Advancing the time only passes the lines to the worker; the wait makes sure they are
            // on the disk.
            disk.waitForDone();
            QCOMPARE(contentOf(folder + u"/2026-03-01.jsonl"_s),
                     PlayRecords::lineOf(late) + PlayRecords::lineOf(late));
            QCOMPARE(contentOf(folder + u"/2026-03-02.jsonl"_s), PlayRecords::lineOf(early));
            writer.add(early);
        }  // what the writer still gathers goes as it does
        disk.waitForDone();
        QCOMPARE(contentOf(folder + u"/2026-03-02.jsonl"_s).count('\n'), 2);
    }

    // A file whose last line a kill cut short reads back without that line,
    // and the next lines written start on their own.
    void aLineCutByAKillIsLeftOut() {
        const QString folder = m_dir->filePath(u"plays"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + u"/2026-03-01.jsonl"_s;
        const QByteArray first = PlayRecords::lineOf(turnOf(u"e-1"_s, TurnEnd::Played));
        const QByteArray second = PlayRecords::lineOf(turnOf(u"e-2"_s, TurnEnd::Played));
        const QByteArray third = PlayRecords::lineOf(turnOf(u"e-3"_s, TurnEnd::Played));
        // The third line is cut in the middle and has no line break, like a write that was
        // interrupted.
        QVERIFY(writeFile(file, first + second + third.left(third.size() / 2)));

        PlayRecords::Read read = PlayRecords::read(folder);
        QCOMPARE(read.turns.size(), 2U);
        QCOMPARE(read.turns[1].elementId, u"e-2"_s);
        QCOMPARE(read.skippedLines, 1);

        QVERIFY(PlayRecords::append(folder, {{u"2026-03-01"_s, third}}).isEmpty());
        // The half line is removed before the append. Left in place, it would run into the new
        // line and spoil that one as well.
        QCOMPARE(contentOf(file), first + second + third);
        read = PlayRecords::read(folder);
        QCOMPARE(read.turns.size(), 3U);
        QCOMPARE(read.skippedLines, 0);
        // A file of one half line, with no line before it, is emptied.
        QVERIFY(writeFile(file, third.left(10)));
        QVERIFY(PlayRecords::append(folder, {{u"2026-03-01"_s, first}}).isEmpty());
        QCOMPARE(contentOf(file), first);
    }

    // Only the days asked for are read; days older than kept are removed.
    void daysAreReadAndKeptByTheirNames() {
        const QString folder = m_dir->filePath(u"plays"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray line = PlayRecords::lineOf(turnOf(u"e-1"_s, TurnEnd::Played));
        for (const int day : {1, 2, 3, 4}) {
            QVERIFY(writeFile(folder + u"/2026-03-0%1.jsonl"_s.arg(day), line));
        }
        // Its name is not a day, so reading has to pass over it and removal has to leave it.
        QVERIFY(writeFile(folder + u"/notes.txt"_s, "kept"));
        // The first day asked for is included: the files of the 3rd and the 4th give one turn
        // each.
        QCOMPARE(PlayRecords::read(folder, QDate(2026, 3, 3)).turns.size(), 2U);
        // The given day counts as one of the days kept, so with 2 the 3rd and the 4th stay.
        PlayRecords::removeOlderThan(folder, QDate(2026, 3, 4), 2);
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({u"2026-03-03.jsonl"_s, u"2026-03-04.jsonl"_s, u"notes.txt"_s}));
    }

    // The operator's sums: plays and seconds of each medium, failures apart;
    // CSV that a spreadsheet opens as text.
    void recordsAreSummedPerMedium() {
        std::vector<ShownTurn> turns{turnOf(u"a"_s, TurnEnd::Played), turnOf(u"a"_s, TurnEnd::Cut),
                                     turnOf(u"a"_s, TurnEnd::Failed, u"x"_s)};
        ShownTurn odd = turnOf(u"b"_s, TurnEnd::Played);
        // Begins like a formula and holds a comma and quotes, the cases that need care in a CSV.
        odd.medium = u"=cmd,\"1\""_s;
        turns.push_back(odd);
        ShownTurn clock = turnOf(u"c"_s, TurnEnd::Played);
        clock.kind = ElementType::clock;
        clock.medium.clear();
        turns.push_back(clock);
        const auto sums = status::sumPerMedium(turns);
        QCOMPARE(sums.size(), 3U);
        // The sums are ordered by medium, and "(" sorts before "=" and "m". A turn without a
        // medium goes under its kind in brackets.
        QCOMPARE(sums[0].medium, u"(clock)"_s);
        QCOMPARE(sums[2].medium, u"media/a.png"_s);
        // A cut turn counts as a play as much as a finished one. The failed turn adds neither a
        // play nor its 2500 ms, so the time is 2 * 2500 = 5000.
        QCOMPARE(sums[2].plays, 2);
        QCOMPARE(sums[2].shownMilliseconds, 5000);
        QCOMPARE(sums[2].failures, 1);
        // The apostrophe before = keeps a spreadsheet from taking the cell as a formula. The comma
        // and the quotes require the field to be quoted, with inner quotes doubled.
        QCOMPARE(status::summaryCsv(sums), QByteArray("medium,plays,seconds_shown,failures\r\n"
                                                      "(clock),1,2.5,0\r\n"
                                                      "\"'=cmd,\"\"1\"\"\",1,2.5,0\r\n"
                                                      "media/a.png,2,5.0,1\r\n"));
    }
};

QTEST_MAIN(PlayRecordsTest)
#include "test_play_records.moc"

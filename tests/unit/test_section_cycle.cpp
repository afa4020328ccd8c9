#include "support/records.h"
#include "support/test_environment.h"
#include "widgets/section_cycle.h"

#include <QSignalSpy>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kReset = u"reseteaaaaaaaaaaaa"_s + QString(80, u'.');

// The console lines of ticks that end with these counts, for a cycle total of `total`.
QStringList tickLines(std::initializer_list<int> counts, int total) {
    QStringList lines;
    for (const int count : counts) {
        lines << QString::number(count) << u"======="_s + QString::number(total);
    }
    return lines;
}

}  // namespace

// The cycle of one section player, driven by virtual time without a window.
class SectionCycleTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ConsoleCapture> m_console;
    std::unique_ptr<SectionCycle> m_player;

    SectionCycle& startWith(std::shared_ptr<Playlist> playlist) {
        m_player = std::make_unique<SectionCycle>();
        m_player->setPlaylist(std::move(playlist));
        m_player->start();
        return *m_player;
    }

    void advanceSeconds(int seconds) { m_time->advance(std::chrono::seconds(seconds)); }

private Q_SLOTS:
    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_console = std::make_unique<ConsoleCapture>();
    }

    void cleanup() {
        m_player.reset();
        m_console.reset();
        m_time.reset();
    }

    void pictureThenClockCycleWithTheirConsoleLines() {
        auto& player = startWith(
            playlistOf({element(ElementType::picture, 5), element(ElementType::clock, 5)}));
        QCOMPARE(player.currentIndex(), 0);
        QVERIFY(m_console->lines().isEmpty());

        advanceSeconds(4);
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(m_console->lines(), tickLines({1, 2, 3, 4}, 10));

        advanceSeconds(1);  // the picture's turn ends with the fifth second
        QCOMPARE(player.currentIndex(), 1);
        QCOMPARE(player.elapsedSeconds(), 5);

        advanceSeconds(4);
        QCOMPARE(player.currentIndex(), 1);
        QCOMPARE(player.elapsedSeconds(), 9);

        // The clock's turn ends as the tenth second comes: the picture returns
        // and the cycle's count starts again, so that tick writes 1.
        m_console->clear();
        advanceSeconds(1);
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(m_console->lines(), tickLines({1}, 10));
        advanceSeconds(5);
        QCOMPARE(player.currentIndex(), 1);
        QCOMPARE(m_console->lines(), tickLines({1, 2, 3, 4, 5, 6}, 10));
    }

    // Elements that outlast the playlist's total: the tick after the count has
    // passed the total restarts the cycle at the first element.
    void aCycleThatOutrunsItsTotalRestartsOnTheTickAfterPassingIt() {
        auto& player = startWith(playlistOf(
            {element(ElementType::clock, 25), element(ElementType::picture, 100)}, {}, 30));
        advanceSeconds(25);
        QCOMPARE(player.currentIndex(), 1);
        advanceSeconds(5);
        QCOMPARE(player.elapsedSeconds(), 30);
        m_console->clear();
        advanceSeconds(1);
        QCOMPARE(player.elapsedSeconds(), 31);
        QCOMPARE(player.currentIndex(), 1);
        advanceSeconds(1);
        QCOMPARE(player.elapsedSeconds(), 0);
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(m_console->lines(), tickLines({31, 0}, 30));
        // The restart armed the first element afresh: its 25 seconds run from here.
        advanceSeconds(24);
        QCOMPARE(player.currentIndex(), 0);
        advanceSeconds(1);
        QCOMPARE(player.currentIndex(), 1);
    }

    // The count a cycle reaches, as the document checker reads it to tell which
    // overlay windows can ever show.
    void theCountReachesTheCyclesLastSecond_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("last");
        QTest::newRow("negative total") << qint64(-4) << qint64(0);
        QTest::newRow("no total") << qint64(0) << qint64(1);
        QTest::newRow("three seconds") << qint64(3) << qint64(4);
    }

    void theCountReachesTheCyclesLastSecond() {
        QFETCH(qint64, total);
        QFETCH(qint64, last);
        QCOMPARE(lastCycleSecond(total), last);
        auto& player = startWith(playlistOf({element(ElementType::clock, 1000)}, {}, total));
        std::int64_t highest = 0;
        for (int second = 0; second < 20; ++second) {
            advanceSeconds(1);
            highest = std::max(highest, player.elapsedSeconds());
        }
        QCOMPARE(highest, last);
    }

    void elementsOfNoSecondsArePassedOver_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-3);
    }

    void elementsOfNoSecondsArePassedOver() {
        QFETCH(qint64, seconds);
        auto& player = startWith(
            playlistOf({element(ElementType::picture, seconds), element(ElementType::weather, 5)}));
        QCOMPARE(player.currentIndex(), 0);
        m_time->advance(0ms);  // the next turn of the event loop
        QCOMPARE(player.currentIndex(), 1);
        QCOMPARE(player.elapsedSeconds(), 0);
    }

    void aSingleElementWrapsOntoItselfAndRestartsTheCount() {
        auto& player = startWith(playlistOf({element(ElementType::picture, 10)}));
        advanceSeconds(9);
        QCOMPARE(player.elapsedSeconds(), 9);
        advanceSeconds(1);
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(player.elapsedSeconds(), 1);  // wrapped to 0, then this second's tick
        QVERIFY(player.hasElementTimer());
    }

    void aReloadThatShortensThePlaylistResetsAtTheNextBuild() {
        std::vector<ElementItem> five(5, element(ElementType::clock, 2));
        auto& player = startWith(playlistOf(five));
        advanceSeconds(8);
        QCOMPARE(player.currentIndex(), 4);

        player.setPlaylist(
            playlistOf({element(ElementType::picture, 7), element(ElementType::clock, 1),
                        element(ElementType::clock, 1)}));
        QCOMPARE(player.currentIndex(), 4);  // nothing happens before the build
        m_console->clear();
        player.build();
        QCOMPARE(m_console->lines(), QStringList{kReset});
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(player.elapsedSeconds(), 0);
        QCOMPARE(player.contentKind(), SectionCycle::ContentKind::Picture);
        // Element 0 of the new playlist was armed by the reset: 7 seconds.
        advanceSeconds(6);
        QCOMPARE(player.currentIndex(), 0);
        advanceSeconds(1);
        QCOMPARE(player.currentIndex(), 1);
    }

    // Same length, other elements: the new element shows from the next build, but
    // the turn armed for the former element runs on; the tick compares with the new total.
    void aReloadOfTheSameLengthKeepsTheTurnAlreadyArmed() {
        auto& player = startWith(
            playlistOf({element(ElementType::picture, 10), element(ElementType::clock, 10)}));
        advanceSeconds(3);
        player.setPlaylist(
            playlistOf({element(ElementType::weather, 20), element(ElementType::clock, 20)}));
        player.build();
        QCOMPARE(player.contentKind(), SectionCycle::ContentKind::Weather);
        advanceSeconds(6);
        QCOMPARE(player.currentIndex(), 0);
        advanceSeconds(1);  // the picture's ten seconds, not the weather's twenty
        QCOMPARE(player.currentIndex(), 1);
        QCOMPARE(player.elapsedSeconds(), 10);

        player.setPlaylist(
            playlistOf({element(ElementType::weather, 2), element(ElementType::clock, 1)}));
        m_console->clear();
        advanceSeconds(1);
        QCOMPARE(m_console->lines(), tickLines({0}, 3));
        QCOMPARE(player.currentIndex(), 0);
        QVERIFY(!m_console->lines().contains(kReset));
    }

    void aDisposedPlayerIgnoresLateCalls() {
        auto& player = startWith(
            playlistOf({element(ElementType::picture, 5), element(ElementType::clock, 5)}));
        advanceSeconds(2);
        QCOMPARE(m_time->scheduler().activeTimers(), 2);
        player.dispose();
        QCOMPARE(m_time->scheduler().activeTimers(), 0);
        m_console->clear();

        player.nextElement();
        player.startTimerOrVideo();
        player.reset();
        player.build();
        advanceSeconds(20);
        QCOMPARE(player.currentIndex(), 0);
        QCOMPARE(player.elapsedSeconds(), 2);
        QVERIFY(!player.hasElementTimer());
        QCOMPARE(m_time->scheduler().activeTimers(), 0);
        QVERIFY(m_console->lines().isEmpty());
    }

    void destroyingAPlayerCancelsItsTimers() {
        startWith(playlistOf({element(ElementType::picture, 5)}));
        QCOMPARE(m_time->scheduler().activeTimers(), 2);
        m_player.reset();
        QCOMPARE(m_time->scheduler().activeTimers(), 0);
        advanceSeconds(10);
    }

    // A playlist without elements shows only its overlays; the tick still counts.
    void aPlaylistWithoutElementsKeepsCounting() {
        auto& player = startWith(playlistOf({}));
        QVERIFY(!player.hasElementTimer());
        advanceSeconds(3);
        QCOMPARE(m_console->lines(), tickLines({1, 0, 1}, 0));
        player.nextElement();
        QCOMPARE(player.currentIndex(), 0);
        m_console->clear();
        player.build();
        QCOMPARE(player.contentKind(), SectionCycle::ContentKind::None);
        QVERIFY(m_console->lines().isEmpty());
    }

    void precachesTheCurrentAndTheNextLocalPicture() {
        auto& player = startWith(playlistOf({
            element(ElementType::picture, 5, u"/tmp/a.png"_s),
            element(ElementType::picture, 5, std::nullopt, u"b.png"_s),
            element(ElementType::clock, 5),
            element(ElementType::picture, 5, u"/tmp/d.png"_s),
        }));
        QVERIFY(player.precacheSources().isEmpty());  // nothing ahead at start
        advanceSeconds(5);  // on b, from the network: only local pictures are decoded ahead
        QCOMPARE(player.precacheSources(), QList<QUrl>{});
        advanceSeconds(5);  // on the clock, d comes next
        QCOMPARE(player.precacheSources(), QList<QUrl>{QUrl::fromLocalFile(u"/tmp/d.png"_s)});
        advanceSeconds(5);  // on d, a comes next
        QCOMPARE(player.precacheSources(), (QList<QUrl>{QUrl::fromLocalFile(u"/tmp/d.png"_s),
                                                        QUrl::fromLocalFile(u"/tmp/a.png"_s)}));
    }

    void aSinglePictureIsItsOwnNext() {
        auto& player =
            startWith(playlistOf({element(ElementType::picture, 3, u"/tmp/only.png"_s)}));
        advanceSeconds(3);
        const QUrl only = QUrl::fromLocalFile(u"/tmp/only.png"_s);
        QCOMPARE(player.precacheSources(), (QList<QUrl>{only, only}));
    }

    void picturesComeFromTheirCopyElseFromTheMediaStore() {
        auto& player = startWith(
            playlistOf({element(ElementType::picture, 5, u"/var/cache/x.png"_s, u"ignored"_s),
                        element(ElementType::picture, 5, std::nullopt, u"dir/b c.png"_s)}));
        player.setMediaBaseUrl(QUrl(u"https://media.example/store/"_s));
        player.build();
        QCOMPARE(player.pictureSource(), QUrl::fromLocalFile(u"/var/cache/x.png"_s));
        advanceSeconds(5);
        player.build();
        QCOMPARE(player.pictureSource(), QUrl(u"https://media.example/store/dir/b%20c.png"_s));
    }

    // What the view is asked for: a build at its next frame after a change that
    // redraws, and none for a counted second, after which only overlays can change.
    void asksItsViewForABuildOnlyWhenTheStateChanges() {
        m_player = std::make_unique<SectionCycle>();
        SectionCycle& player = *m_player;
        QSignalSpy requested(&player, &SectionCycle::buildRequested);
        QSignalSpy counted(&player, &SectionCycle::secondCounted);
        player.setPlaylist(
            playlistOf({element(ElementType::picture, 2), element(ElementType::clock, 5)}));
        player.setMediaBaseUrl(QUrl(u"https://media.example/store/"_s));
        player.setSectionSize(QSizeF(300, 200));
        QCOMPARE(requested.count(), 3);
        player.setSectionSize(QSizeF(300, 200));
        player.setPlaylist(player.playlist());
        player.setMediaBaseUrl(QUrl(u"https://media.example/store/"_s));
        player.setVertical(false);
        QCOMPARE(requested.count(), 3);

        player.start();
        requested.clear();
        advanceSeconds(1);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(requested.count(), 0);
        advanceSeconds(1);  // the picture's turn ends: the clock comes
        QCOMPARE(counted.count(), 2);
        QCOMPARE(requested.count(), 1);
        player.setVertical(true);  // the template turned
        QCOMPARE(requested.count(), 2);

        player.dispose();
        requested.clear();
        counted.clear();
        player.setSectionSize(QSizeF(10, 10));
        player.setVertical(false);
        advanceSeconds(5);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(counted.count(), 0);
    }
};

QTEST_MAIN(SectionCycleTest)
#include "test_section_cycle.moc"

#include "platform/diagnostic_log.h"
#include "support/fake_video_player.h"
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

using Request = FakeVideoPlayer::Request;
using VideoContent = SectionCycle::VideoContent;

const QStringList kStartCalls{u"initialize"_s, u"volume 0"_s, u"looping off"_s, u"play"_s};

ElementItem video(QString value = u"clip.mp4"_s, std::optional<QString> localPath = {},
                  std::int64_t seconds = 5) {
    return element(ElementType::video, seconds, std::move(localPath), std::move(value));
}

}  // namespace

// The video elements of a section player, with fake players in virtual time.
class SectionVideoTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ConsoleCapture> m_console;
    std::unique_ptr<FakeVideoPlayers> m_players;
    std::unique_ptr<SectionCycle> m_section;
    // Where videos without a cached copy are read from.
    const QUrl m_mediaBaseUrl{u"https://media.example/store/"_s};

    SectionCycle& startWith(std::shared_ptr<Playlist> playlist) {
        m_section = std::make_unique<SectionCycle>();
        m_section->setMediaBaseUrl(m_mediaBaseUrl);
        m_section->setPlaylist(std::move(playlist));
        m_section->start();
        return *m_section;
    }

    [[nodiscard]] FakeVideoPlayer& player(int index) const {
        if (index >= m_players->made().size() || m_players->made().at(index).isNull()) {
            qFatal("no player %d", index);
        }
        return *m_players->made().at(index);
    }

private Q_SLOTS:
    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_console = std::make_unique<ConsoleCapture>();
        m_players = std::make_unique<FakeVideoPlayers>();
    }

    // Whatever happened, once the section is gone no player is left.
    void cleanup() {
        m_section.reset();
        QCOMPARE(m_players->unreleased(), 0);
        QCOMPARE(m_players->alive(), 0);
        m_players.reset();
        m_console.reset();
        m_time.reset();
    }

    void theSourceIsTheLocalCopyElseTheMediaStore_data() {
        QTest::addColumn<ElementItem>("element");
        QTest::addColumn<QUrl>("source");
        const QString store = m_mediaBaseUrl.toString();
        QTest::newRow("local copy") << video(u"folder/clip.mp4"_s, u"/tmp/cache/clip.mp4"_s)
                                    << QUrl::fromLocalFile(u"/tmp/cache/clip.mp4"_s);
        QTest::newRow("media store")
            << video(u"folder/clip.mp4"_s) << QUrl(store + u"folder/clip.mp4"_s);
    }

    void theSourceIsTheLocalCopyElseTheMediaStore() {
        QFETCH(ElementItem, element);
        QFETCH(QUrl, source);
        startWith(playlistOf({element}));
        QCOMPARE(m_players->made().size(), 1);
        QCOMPARE(player(0).source(), source);
    }

    // Initialise, mute, looping off, then the previous player goes and the new
    // one takes over in one change; its end listener is attached, then it plays.
    void theHandOverWaitsUntilTheNewPlayerIsInitialisedAndMuted() {
        auto& section = startWith(playlistOf({video()}));
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Video);
        QCOMPARE(section.videoContent(), VideoContent::NoVideo);
        QCOMPARE(section.videoController(), nullptr);

        player(0).startPlaying(10s);
        FakeVideoPlayer& first = player(0);
        QCOMPARE(section.videoController(), &first);
        QCOMPARE(first.calls(), kStartCalls);
        QVERIFY(first.hasListener(&section));
        QCOMPARE(section.videoContent(), VideoContent::VideoPicture);
        QCOMPARE(section.videoBox(), QSizeF(1920, 1080));

        // Its end starts the same element again, with a new player.
        first.reachEnd();
        QCOMPARE(section.currentIndex(), 0);
        QVERIFY(!first.hasListener(&section));
        QCOMPARE(m_players->made().size(), 2);
        FakeVideoPlayer& second = player(1);

        // Until the new player is initialised and muted, the ended one stays
        // current and on show.
        second.finishInitialize(8s, {640, 360});
        QCOMPARE(section.videoController(), &first);
        QVERIFY(!first.isReleased());
        QCOMPARE(section.videoContent(), VideoContent::VideoPicture);
        QCOMPARE(second.volume(), 0.0);

        // The hand-over: the previous player is released before the new one is seen.
        QList<std::pair<VideoPlayer*, bool>> changes;
        connect(&section, &SectionCycle::videoChanged, this, [&] {
            changes.append({section.videoController(), first.isReleased()});
        });
        second.finish(Request::Volume);
        QCOMPARE(section.videoController(), &second);
        QCOMPARE(changes, (QList<std::pair<VideoPlayer*, bool>>{{&second, true}}));
        QCOMPARE(first.calls(), kStartCalls + QStringList{u"release"_s});
        QCOMPARE(second.calls(), kStartCalls);
        QVERIFY(second.hasListener(&section));
        QCOMPARE(section.videoBox(), QSizeF(640, 360));
        QVERIFY(second.isPending(Request::Play));
        second.finish(Request::Play);
        QCOMPARE(m_players->unreleased(), 1);
    }

    void videoPictureVideoKeepsTheFirstPlayerCurrentMeanwhile() {
        auto& section = startWith(
            playlistOf({video(u"a.mp4"_s), element(ElementType::picture, 5, u"/tmp/p.png"_s),
                        video(u"b.mp4"_s)}));
        player(0).startPlaying(3s);
        FakeVideoPlayer& first = player(0);
        first.reportPosition(2s);
        QCOMPARE(section.currentIndex(), 0);
        first.reachEnd();
        QCOMPARE(section.currentIndex(), 1);

        // During the picture the ended player stays current, paused at its end.
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Picture);
        QCOMPARE(section.videoController(), &first);
        QVERIFY(!first.isReleased());
        QCOMPARE(first.position(), first.duration());

        // The second video starts: the first one's last picture is on show.
        m_time->advance(5s);
        QCOMPARE(section.currentIndex(), 2);
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Video);
        QCOMPARE(m_players->made().size(), 2);
        QCOMPARE(player(1).source().fileName(), u"b.mp4"_s);
        QCOMPARE(section.videoController(), &first);
        QCOMPARE(section.videoContent(), VideoContent::VideoPicture);

        player(1).finishInitialize(4s);
        QVERIFY(!first.isReleased());
        player(1).finish(Request::Volume);
        QVERIFY(first.isReleased());
        QCOMPARE(section.videoController(), &player(1));
    }

    // A video of no length ends at the first change after its listener is
    // attached: the report that it plays.
    void aVideoOfNoLengthEndsAtOnce() {
        auto& section = startWith(playlistOf({video(), element(ElementType::clock, 5)}));
        player(0).finishInitialize(0us);
        player(0).finish(Request::Volume);
        QCOMPARE(section.currentIndex(), 0);
        player(0).finish(Request::Play);
        QCOMPARE(section.currentIndex(), 1);
        QVERIFY(!player(0).hasListener(&section));
    }

    // The element's seconds do not limit a video; only its end moves on.
    void aVideoPlaysToItsEndWhateverItsSeconds() {
        auto& section = startWith(
            playlistOf({video(u"long.mp4"_s, {}, 2), element(ElementType::clock, 5)}, {}, 100));
        player(0).startPlaying(30s);
        for (int second = 1; second <= 29; ++second) {
            m_time->advance(1s);
            player(0).reportPosition(std::chrono::seconds(second));
        }
        QCOMPARE(section.currentIndex(), 0);
        player(0).reportPosition(30s);  // the last position report already reaches the end
        QCOMPARE(section.currentIndex(), 1);
    }

    void aFailedStartShowsTheIconThenMovesOnTwoSecondsLater_data() {
        QTest::addColumn<Request>("failing");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("initialise") << Request::Initialize << false;
        QTest::newRow("mute") << Request::Volume << false;
        QTest::newRow("play") << Request::Play << true;
    }

    void aFailedStartShowsTheIconThenMovesOnTwoSecondsLater() {
        QFETCH(Request, failing);
        QFETCH(bool, handedOver);
        auto& section = startWith(
            playlistOf({video(u"a.mp4"_s), video(u"b.mp4"_s), element(ElementType::clock, 5)}));
        player(0).startPlaying(1s);
        player(0).reachEnd();
        QCOMPARE(section.currentIndex(), 1);

        FakeVideoPlayer& broken = player(1);
        if (failing != Request::Initialize) {
            broken.finishInitialize(1s);
        }
        if (failing == Request::Play) {
            broken.finish(Request::Volume);
        }
        ConsoleCapture console;
        broken.fail(failing);
        DiagnosticLog::instance().flush();
        const QStringList reports =
            console.lines().filter(u"pantalla.video: no se pudo reproducir b.mp4: "_s);
        QCOMPARE(reports.size(), 1);  // the operator hears why the icon shows
        section.build();
        QVERIFY(section.videoFailed());
        QCOMPARE(section.videoContent(), VideoContent::VideoFailureIcon);
        // Before its hand-over a failed player never becomes current, and goes.
        QCOMPARE(section.videoController(), handedOver ? &broken : &player(0));
        QCOMPARE(broken.isReleased(), !handedOver);
        QCOMPARE(player(0).isReleased(), handedOver);

        m_time->advance(1999ms);
        QCOMPARE(section.currentIndex(), 1);
        QVERIFY(section.videoFailed());
        m_time->advance(1ms);
        QCOMPARE(section.currentIndex(), 2);
        QVERIFY(!section.videoFailed());
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Clock);
        QCOMPARE(m_players->made().size(), 2);
        QCOMPARE(m_console->lines().filter(u"rror"_s), QStringList());  // nothing is written
    }

    void aVideoThatDoesNotOpenInTimeFails_data() {
        QTest::addColumn<int>("opensAfterMs");  // -1: never
        QTest::newRow("never opens") << -1;
        QTest::newRow("opens just in time") << 19999;
    }

    // A backend that never reports the opening nor a failure holds the section
    // for 20 s at most: then the start fails as any failed start does (icon,
    // one line, the next element 2 s later). A video that opens in time plays on.
    void aVideoThatDoesNotOpenInTimeFails() {
        QFETCH(int, opensAfterMs);
        // Seconds enough that no restart of the cycle starts the video again meanwhile.
        auto& section =
            startWith(playlistOf({video(u"a.mp4"_s, {}, 100), element(ElementType::clock, 5)}));
        ConsoleCapture console;
        if (opensAfterMs >= 0) {
            m_time->advance(std::chrono::milliseconds(opensAfterMs));
            player(0).startPlaying(30s);
            m_time->advance(5s);
            DiagnosticLog::instance().flush();
            QCOMPARE(section.currentIndex(), 0);
            QVERIFY(!section.videoFailed());
            QVERIFY(!player(0).isReleased());
            QCOMPARE(console.lines().filter(u"no se pudo reproducir"_s), QStringList());
            return;
        }
        m_time->advance(19999ms);
        QVERIFY(!player(0).isReleased());
        QVERIFY(!section.videoFailed());
        m_time->advance(1ms);
        QVERIFY(player(0).isReleased());
        QVERIFY(section.videoFailed());
        DiagnosticLog::instance().flush();
        QCOMPARE(
            console.lines().filter(u"pantalla.video: no se pudo reproducir"_s),
            QStringList{u"pantalla.video: no se pudo reproducir a.mp4: no se abrió en 20 s"_s});
        m_time->advance(2s);
        QCOMPARE(section.currentIndex(), 1);
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Clock);
    }

    // A cycle shorter than the opening limit comes back to the video while its
    // start is still pending: the restarts keep that start and its deadline, so
    // the store is asked once and the start fails 20 s after it began.
    void aStartThatNeverOpensFailsInTimeThoughTheCycleRestarts() {
        // Four seconds in all: the tick restarts the cycle every six seconds.
        auto& section =
            startWith(playlistOf({video(u"a.mp4"_s, {}, 2), element(ElementType::clock, 2)}));
        ConsoleCapture console;
        m_time->advance(19999ms);
        QCOMPARE(section.currentIndex(), 0);
        QCOMPARE(section.elapsedSeconds(), 1);  // restarted at 18 s
        QCOMPARE(m_players->made().size(), 1);
        QVERIFY(!section.videoFailed());
        m_time->advance(1ms);
        QVERIFY(player(0).isReleased());
        QVERIFY(section.videoFailed());
        DiagnosticLog::instance().flush();
        QCOMPARE(
            console.lines().filter(u"pantalla.video: no se pudo reproducir"_s),
            QStringList{u"pantalla.video: no se pudo reproducir a.mp4: no se abrió en 20 s"_s});
        m_time->advance(2s);
        QCOMPARE(section.currentIndex(), 1);
        QVERIFY(!section.videoFailed());
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Clock);
        // The clock has its full turn; then the video is started anew.
        m_time->advance(1999ms);
        QCOMPARE(section.currentIndex(), 1);
        QCOMPARE(m_players->made().size(), 1);
        m_time->advance(1ms);
        QCOMPARE(section.currentIndex(), 0);
        QCOMPARE(m_players->made().size(), 2);
    }

    void aPlayingVideoThatBreaksOffFailsAndMovesOn_data() {
        QTest::addColumn<int>("playedSeconds");  // before it breaks off
        QTest::addColumn<bool>("errors");        // else its position stops moving
        QTest::addColumn<int>("failsAfterMs");
        QTest::addColumn<QString>("why");
        const int stall =
            static_cast<int>(std::chrono::milliseconds(SectionCycle::kVideoStallLimit).count());
        QTest::newRow("error state") << 3 << true << 0 << u"falló mientras se reproducía: cut"_s;
        QTest::newRow("error state at once")
            << 0 << true << 0 << u"falló mientras se reproducía: cut"_s;
        QTest::newRow("position stops") << 3 << false << stall << u"no avanzó en 10 s"_s;
        QTest::newRow("position never moves") << 0 << false << stall << u"no avanzó en 10 s"_s;
    }

    // A video on show that falls into its error state, or whose position stops,
    // fails as a failed start does: icon, one line, the next element 2 s later.
    // The cycle (shorter than the stall limit) restarts meanwhile and keeps the
    // playing video rather than asking the store again.
    void aPlayingVideoThatBreaksOffFailsAndMovesOn() {
        QFETCH(int, playedSeconds);
        QFETCH(bool, errors);
        QFETCH(int, failsAfterMs);
        QFETCH(QString, why);
        // Five seconds in all: the tick restarts the cycle every seven.
        auto& section =
            startWith(playlistOf({video(u"a.mp4"_s, {}, 2), element(ElementType::clock, 3)}));
        ConsoleCapture console;
        player(0).startPlaying(30s);
        for (int second = 1; second <= playedSeconds; ++second) {
            m_time->advance(1s);
            player(0).reportPosition(std::chrono::seconds(second));
        }
        if (errors) {
            player(0).enterErrorState(u"cut"_s);
        } else {
            m_time->advance(std::chrono::milliseconds(failsAfterMs - 1));
            QVERIFY(!section.videoFailed());
            QCOMPARE(section.currentIndex(), 0);
            QVERIFY(!player(0).isReleased());
            m_time->advance(1ms);
        }
        QVERIFY(section.videoFailed());
        section.build();
        QCOMPARE(section.videoContent(), VideoContent::VideoFailureIcon);
        QCOMPARE(m_players->made().size(), 1);
        QVERIFY(player(0).isReleased());  // it asks the store no more
        QVERIFY(!player(0).hasListener(&section));
        DiagnosticLog::instance().flush();
        QCOMPARE(console.lines().filter(u"pantalla.video: no se pudo reproducir"_s),
                 QStringList{u"pantalla.video: no se pudo reproducir a.mp4: "_s + why});

        m_time->advance(1999ms);
        QCOMPARE(section.currentIndex(), 0);
        m_time->advance(1ms);
        QCOMPARE(section.currentIndex(), 1);
        QVERIFY(!section.videoFailed());
        section.build();
        QCOMPARE(section.contentKind(), SectionCycle::ContentKind::Clock);
    }

    void aVideoNoLongerOnShowIsNotFailed_data() {
        QTest::addColumn<bool>("ended");   // else the cycle restarted onto a picture
        QTest::addColumn<bool>("errors");  // else its position stops moving
        QTest::newRow("ended, then still") << true << false;
        QTest::newRow("ended, then an error") << true << true;
        QTest::newRow("unseen after a restart, then still") << false << false;
        QTest::newRow("unseen after a restart, then an error") << false << true;
    }

    // Only the video on show holds its element: an ended player, or one that
    // plays on unseen after the cycle restarted, may stop or break at will.
    void aVideoNoLongerOnShowIsNotFailed() {
        QFETCH(bool, ended);
        QFETCH(bool, errors);
        // 40 s in all: no restart meanwhile unless the video outlives its turn.
        auto& section =
            startWith(playlistOf({element(ElementType::picture, 3, u"/tmp/p.png"_s),
                                  video(u"v.mp4"_s, {}, 2), element(ElementType::clock, 30)},
                                 {}, ended ? 40 : 5));
        ConsoleCapture console;
        m_time->advance(3s);
        QCOMPARE(section.currentIndex(), 1);
        player(0).startPlaying(ended ? 3s : 30s);
        for (int second = 1; second <= 3; ++second) {
            m_time->advance(1s);
            player(0).reportPosition(std::chrono::seconds(second));
        }
        // At 6 s: the video ended, or the 7th tick is about to restart the cycle.
        if (!ended) {
            QCOMPARE(section.currentIndex(), 1);
            m_time->advance(1s);
            QCOMPARE(section.currentIndex(), 0);
            QVERIFY(player(0).hasListener(&section));  // it plays on unseen
        } else {
            QCOMPARE(section.currentIndex(), 2);
        }
        if (errors) {
            player(0).enterErrorState();
        }
        m_time->advance(SectionCycle::kVideoStallLimit);
        QVERIFY(!section.videoFailed());
        QVERIFY(!player(0).isReleased());
        if (ended) {
            QCOMPARE(section.currentIndex(), 2);
        }
        DiagnosticLog::instance().flush();
        QCOMPARE(console.lines().filter(u"no se pudo reproducir"_s), QStringList());
    }

    // Starts are not serialised: whichever reaches its hand-over last stays
    // current, and every other player is released. A restart that comes back
    // to the video still starting keeps its start; reloads that put other
    // videos first start them beside it.
    void overlappingStartsLeaveTheLastHandOverCurrent() {
        // One second in all, so the tick restarts the cycle while a start is pending.
        auto& section = startWith(playlistOf({video(u"slow.mp4"_s, {}, 1)}));
        m_time->advance(3s);
        QCOMPARE(m_console->lines().mid(4, 2), (QStringList{u"0"_s, u"=======1"_s}));
        QCOMPARE(m_players->made().size(), 1);
        section.setPlaylist(playlistOf({video(u"slower.mp4"_s, {}, 1)}));
        m_time->advance(3s);
        section.setPlaylist(playlistOf({video(u"slowest.mp4"_s, {}, 1)}));
        m_time->advance(3s);
        QCOMPARE(m_players->made().size(), 3);
        FakeVideoPlayer& first = player(0);
        FakeVideoPlayer& second = player(1);
        FakeVideoPlayer& third = player(2);

        second.startPlaying(10s);
        QCOMPARE(section.videoController(), &second);
        first.finishInitialize(10s);
        // Told to the view even though nothing else of the description changes.
        QSignalSpy described(&section, &SectionCycle::videoChanged);
        first.finish(Request::Volume);
        QCOMPARE(section.videoController(), &first);
        QCOMPARE(described.count(), 1);
        QVERIFY(second.isReleased());
        QVERIFY(!second.hasListener(&section));
        QVERIFY(first.hasListener(&section));
        // The released player's play, still pending, failing is no failure.
        QVERIFY(!section.videoFailed());

        third.fail(Request::Initialize);
        QVERIFY(third.isReleased());
        QCOMPARE(section.videoController(), &first);
        QVERIFY(section.videoFailed());
        first.finish(Request::Play);
        QCOMPARE(m_players->unreleased(), 1);
    }

    // The restart of the cycle leaves a playing video alone; its end then moves
    // the section on by one from wherever the cycle stands.
    void aVideoThatOutlivesItsCycleMovesTheRestartedCycleOn() {
        auto& section =
            startWith(playlistOf({element(ElementType::picture, 25, u"/tmp/p.png"_s),
                                  video(u"v.mp4"_s, {}, 5), element(ElementType::clock, 9)},
                                 {}, 30));
        m_time->advance(25s);
        QCOMPARE(section.currentIndex(), 1);
        player(0).startPlaying(10s);
        m_time->advance(7s);  // the 32nd tick restarts the cycle at the picture
        QCOMPARE(section.currentIndex(), 0);
        QCOMPARE(section.elapsedSeconds(), 0);
        QVERIFY(player(0).isPlaying());
        QCOMPARE(section.videoController(), &player(0));
        m_time->advance(2s);
        player(0).reachEnd();
        QCOMPARE(section.currentIndex(), 1);
        QCOMPARE(m_players->made().size(), 2);
    }

    void disposalLetsGoOfEveryPlayerAndStartsEndQuietly_data() {
        QTest::addColumn<bool>("withCurrent");
        QTest::addColumn<bool>("destroy");
        QTest::newRow("pending start, disposed of") << false << false;
        QTest::newRow("current and pending, disposed of") << true << false;
        QTest::newRow("current and pending, destroyed") << true << true;
    }

    void disposalLetsGoOfEveryPlayerAndStartsEndQuietly() {
        QFETCH(bool, withCurrent);
        QFETCH(bool, destroy);
        auto& section = startWith(playlistOf({video(u"a.mp4"_s), video(u"b.mp4"_s)}));
        if (withCurrent) {
            player(0).startPlaying(1s);
            player(0).reachEnd();
        }
        FakeVideoPlayer& pending = *m_players->last();
        pending.finishInitialize(1s);
        QVERIFY(pending.isPending(Request::Volume));
        const std::int64_t index = section.currentIndex();

        if (destroy) {
            m_section.reset();
        } else {
            section.dispose();
            QCOMPARE(section.videoController(), nullptr);
            QVERIFY(!section.videoFailed());
            QCOMPARE(section.currentIndex(), index);
        }
        QCOMPARE(m_players->unreleased(), 0);
        QVERIFY(!pending.isPending(Request::Volume));
        m_time->advance(10s);
        QCOMPARE(m_players->made().size(), withCurrent ? 2 : 1);
        QCOMPARE(m_players->alive(), 0);
    }

    // The move on after a failure finds the section disposed of and does nothing.
    void theDelayedCallAfterAFailureTouchesNothingOfADisposedSection() {
        auto& section = startWith(playlistOf({video(), element(ElementType::clock, 5)}));
        player(0).fail(Request::Initialize);
        QVERIFY(section.videoFailed());
        section.dispose();
        m_time->advance(2s);
        QCOMPARE(section.currentIndex(), 0);
        QVERIFY(!section.hasElementTimer());
        QCOMPARE(m_players->made().size(), 1);
    }

    // With a vertical template, the box of the picture has the natural size turned.
    void aVerticalTemplateSwapsTheBox_data() {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("landscape") << false << QSizeF(1920, 1080);
        QTest::newRow("vertical") << true << QSizeF(1080, 1920);
    }

    void aVerticalTemplateSwapsTheBox() {
        QFETCH(bool, vertical);
        QFETCH(QSizeF, box);
        m_section = std::make_unique<SectionCycle>();
        m_section->setVertical(vertical);
        m_section->setPlaylist(playlistOf({video()}));
        m_section->start();
        player(0).startPlaying(5s, {1920, 1080});
        m_section->build();
        QCOMPARE(m_section->isVertical(), vertical);
        QCOMPARE(m_section->videoBox(), box);
        // A player that falls into its error state is no longer drawn: its
        // element fails, and the icon shows instead.
        player(0).enterErrorState();
        QCOMPARE(m_section->videoContent(), VideoContent::VideoFailureIcon);
        m_section.reset();
    }
};

QTEST_MAIN(SectionVideoTest)
#include "test_section_video.moc"

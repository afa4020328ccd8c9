#include "app/rotated_screen_wrapper.h"
#include "platform/diagnostic_log.h"
#include "platform/wall_clock.h"
#include "screens/home_screen.h"
#include "services/background_file_writer.h"
#include "services/kept_display.h"
#include "services/media_cache.h"
#include "support/display_documents.h"
#include "support/fake_video_player.h"
#include "support/file_size_limit.h"
#include "support/loopback_http_server.h"
#include "support/player_in_process.h"
#include "support/screen_fixture.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using View = HomeScreen::View;

Q_DECLARE_METATYPE(pantalla::test::ScriptedResponse)

namespace {

const QString kDisplayId = u"screen-1"_s;
const QString kDocumentPath = u"/device/screen-1/devices"_s;

ScriptedResponse media(QByteArray body) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", "image/png"}};
    response.body = std::move(body);
    response.etag = '"' + QByteArray::number(qHash(response.body), 16) + '"';
    return response;
}

// Two sections side by side: red then blue pictures, 5 seconds each, on the
// left; the clock on the right.
QByteArray picturesAndClock(bool vertical = false) {
    return documentOf(
        {sectionOf(0, 0, 100, 100,
                   {pictureElement(u"red.png"_s, 5), pictureElement(u"blue.png"_s, 5)}),
         sectionOf(100, 0, 100, 100, {clockElement(10)})},
        vertical);
}

bool isNear(const QColor& seen, const QColor& wanted) {
    return qAbs(seen.red() - wanted.red()) < 8 && qAbs(seen.green() - wanted.green()) < 8 &&
           qAbs(seen.blue() - wanted.blue()) < 8;
}

// The file names in the media cache, temporary copies included.
QStringList cachedFiles() {
    return QDir(MediaCache::directory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// What the whole player does when the network, the service, the disk or its
// cache go wrong, and that it shows content again once the fault is gone. The
// application runs in this process on virtual time, against a content service
// and a media store on the loopback; what it shows is read from its window.
class FaultsTest : public QObject {
    Q_OBJECT

private:
    PrivateTmpDir m_tmp;
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ClockAt> m_clock;
    QDateTime m_start;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<FakeVideoPlayers> m_videos;
    std::unique_ptr<ConsoleCapture> m_console;
    std::unique_ptr<PlayerInProcess> m_player;
    std::chrono::milliseconds m_nextRefresh = 60s;

    void serve(const QByteArray& document, int status = 200) {
        m_server->respond(kDocumentPath, ScriptedResponse::json(document, status));
    }

    [[nodiscard]] View view() const {
        return m_player->home() ? m_player->home()->view() : View::Pairing;
    }
    [[nodiscard]] QColor left() const { return m_player->colourAt(0.25, 0.5); }
    [[nodiscard]] QString clockText() const {
        QQuickItem* clock = findItem(m_player->window()->contentItem(), u"clockText"_s, true);
        return clock ? clock->property("text").toString() : QString();
    }

    // Content: the canvas, with one of the left section's pictures on it.
    // The share of the window's pixels that show one of the pictures.
    [[nodiscard]] double picturedShare() const {
        const QImage image = m_player->frame();
        qsizetype pictured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor seen = image.pixelColor(x, y);
                pictured += isNear(seen, Qt::red) || isNear(seen, Qt::blue) ? 1 : 0;
            }
        }
        return image.isNull()
                   ? 0.0
                   : static_cast<double>(pictured) / double(image.width() * image.height());
    }
    [[nodiscard]] QString cachedPathOf(const QString& name) const {
        const QString url = m_server->address(u"/media/"_s + name);
        return MediaCache::pathFor(url).value_or(QString());
    }

    [[nodiscard]] bool showsContent() const {
        const QColor seen = left();
        return view() == View::Canvas && (isNear(seen, Qt::red) || isNear(seen, Qt::blue));
    }

    // Starts the player and waits for the canvas with its first picture.
    bool startShowingContent() {
        if (!m_player->start()) {
            return false;
        }
        return QTest::qWaitFor([this] { return showsContent(); }, 20000);
    }

    // Moves virtual time to the next 60-second refresh and waits for its load's end.
    bool refresh() {
        QSignalSpy ended(m_player->holder(), &DisplayProvider::changed);
        m_time->advance(m_nextRefresh - m_time->scheduler().now());
        m_nextRefresh += 60s;
        return QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000);
    }

    void useTheStore(const QString& name) {
        LocalStorageUtil::relocate(m_tmp.filePath(name));
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(kDisplayId)).value);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tmp.filePath(u"no-bus"_s).toUtf8());
    }

    void init() {
        static int run = 0;
        m_time = std::make_unique<VirtualTime>();
        m_start = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        m_clock = std::make_unique<ClockAt>(
            [this] { return m_start.addMSecs(m_time->scheduler().now().count()); });
        m_server = std::make_unique<LoopbackHttpServer>();
        m_server->respond(u"/media/red.png"_s, media(pngOf(Qt::red)));
        m_server->respond(u"/media/blue.png"_s, media(pngOf(Qt::blue)));
        serve(picturesAndClock());
        m_videos = std::make_unique<FakeVideoPlayers>();
        m_console = std::make_unique<ConsoleCapture>();
        m_player = std::make_unique<PlayerInProcess>(m_server->addressesHere(), QSize(320, 160));
        m_nextRefresh = 60s;
        useTheStore(u"store-%1.ini"_s.arg(++run));
    }

    void cleanup() {
        m_player.reset();
        m_videos.reset();
        m_server.reset();
        DiagnosticLog::instance().flush();
        m_console.reset();
        m_clock.reset();
        m_time.reset();
        QDir(MediaCache::directory()).removeRecursively();
        QFile::remove(KeptDisplay::defaultPath());
    }

    void cleanupTestCase() { LocalStorageUtil::relocate({}); }

    // Nobody answers at start: the error splash; the first refresh that reaches
    // the service brings the content.
    void aServiceDownAtStartGivesTheSplashThenContent() {
        m_server->setDown(true);
        QVERIFY(m_player->start());
        QTRY_COMPARE_WITH_TIMEOUT(view(), View::ErrorSplash, 20000);
        QVERIFY(m_player->holder()->hasError());

        QVERIFY(refresh());  // still down
        QCOMPARE(view(), View::ErrorSplash);

        m_server->setDown(false);
        QVERIFY(refresh());
        QTRY_VERIFY_WITH_TIMEOUT(showsContent(), 20000);
        QVERIFY(!m_player->holder()->hasError());
        QCOMPARE(cachedFiles().size(), 2);
    }

    // Paired and played once, then started again while the service is away: with
    // the offline start the kept display is on screen at once, without it the splash.
    void aRestartWithTheServiceDown_data() {
        QTest::addColumn<bool>("offlineStart");
        QTest::newRow("offline start") << true;
        QTest::newRow("as before") << false;
    }
    void aRestartWithTheServiceDown() {
        QFETCH(bool, offlineStart);
        m_player->setOfflineStart(offlineStart);
        QVERIFY(startShowingContent());
        // The copy is written on the disk worker after the load; wait for it when it is due.
        if (offlineStart) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(KeptDisplay::defaultPath()), 20000);
        }
        m_player->stop();  // the application finishes its disk work as it goes
        QCOMPARE(QFile::exists(KeptDisplay::defaultPath()), offlineStart);
        m_server->setDown(true);
        DiagnosticLog::instance().flush();
        m_console->clear();

        QVERIFY(m_player->start());
        QTRY_VERIFY_WITH_TIMEOUT(view() == View::Canvas || view() == View::ErrorSplash, 20000);

        if (offlineStart) {
            QCOMPARE(view(), View::Canvas);
            QTRY_VERIFY_WITH_TIMEOUT(showsContent(), 20000);
            QVERIFY(!m_player->holder()->hasError());
            QVERIFY(isNear(left(), Qt::red));  // the first picture, at once
        } else {
            QCOMPARE(view(), View::ErrorSplash);
            QVERIFY(m_player->holder()->hasError());
            QCOMPARE(picturedShare(), 0.0);
        }
        DiagnosticLog::instance().flush();
        const QStringList kept = m_console->lines().filter(
            u"pantalla.network: sin servicio al arrancar, se muestra la última pantalla guardada de "_s +
            kDisplayId + u": "_s);
        QCOMPARE(kept.size(), offlineStart ? 1 : 0);

        // The service back, the next refresh takes over as usual.
        m_server->setDown(false);
        QVERIFY(refresh());
        QTRY_VERIFY_WITH_TIMEOUT(showsContent(), 20000);
        QVERIFY(!m_player->holder()->hasError());
    }

    // A restart with every medium cached while the media store accepts
    // connections and never answers: the cached pictures show at once, before
    // any virtual time passes (a wait on the store would take 30 s of it).
    void aRestartWhileTheStoreHangs() {
        QVERIFY(startShowingContent());
        m_player->stop();
        ScriptedResponse hanging;
        hanging.stall = true;
        m_server->respond(u"/media/red.png"_s, hanging);
        m_server->respond(u"/media/blue.png"_s, hanging);
        const auto before = m_time->scheduler().now();

        QVERIFY(startShowingContent());
        QCOMPARE(m_time->scheduler().now(), before);
        QVERIFY(!m_player->holder()->hasError());
    }

    // A refresh that fails keeps the display on show; the next good one clears the error.
    void aBadRefreshKeepsTheContent_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("status 500") << 500 << QByteArray(R"({"error":"down"})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>");
        QTest::newRow("JSON that is no document") << 200 << QByteArray(R"({"template":7})");
        QTest::newRow("empty") << 200 << QByteArray();
    }

    void aBadRefreshKeepsTheContent() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QVERIFY(startShowingContent());
        const QStringList before = cachedFiles();

        serve(body, status);
        QVERIFY(refresh());
        QVERIFY(m_player->holder()->hasError());
        QCOMPARE(view(), View::Canvas);
        QVERIFY(showsContent());

        serve(picturesAndClock());
        QVERIFY(refresh());
        QVERIFY(!m_player->holder()->hasError());
        QVERIFY(showsContent());
        QCOMPARE(cachedFiles(), before);
    }

    // A service that accepts and never answers: the request gives up after 30
    // seconds while the screen goes on (the clock ticks, pictures turn).
    void aStalledRefreshTimesOutWhileTheScreenGoesOn() {
        QVERIFY(startShowingContent());
        ScriptedResponse stalled;
        stalled.stall = true;
        m_server->respond(kDocumentPath, stalled);
        QSignalSpy ended(m_player->holder(), &DisplayProvider::changed);
        m_time->advance(60s);
        QTRY_COMPARE(m_server->requestCount(kDocumentPath), 2);

        QStringList seconds;
        for (int second = 0; second < 29; ++second) {
            m_time->advance(1s);
            QTRY_VERIFY(!clockText().isEmpty() && !seconds.contains(clockText()));
            seconds.append(clockText());
        }
        QVERIFY(ended.isEmpty());  // still waiting, 29 s on
        QVERIFY(showsContent());
        m_time->advance(1s);
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(m_player->holder()->hasError());
        QVERIFY(showsContent());

        m_nextRefresh = 120s;
        serve(picturesAndClock());
        QVERIFY(refresh());
        QVERIFY(!m_player->holder()->hasError());
        QVERIFY(showsContent());
    }

    // A medium that cannot be fetched whole leaves no file behind and is shown
    // once it arrives whole at a later refresh.
    void aMediumThatFailsArrivesLater_data() {
        QTest::addColumn<ScriptedResponse>("fault");
        ScriptedResponse missing;
        missing.status = 404;
        QTest::newRow("404") << missing;
        ScriptedResponse cut = media(pngOf(Qt::green, 256, true));
        cut.cutAfter = cut.body.size() / 4;
        QTest::newRow("cut mid-way") << cut;
    }

    void aMediumThatFailsArrivesLater() {
        QFETCH(ScriptedResponse, fault);
        const QByteArray green = pngOf(Qt::green, 256, true);
        m_server->respond(u"/media/green.png"_s, fault);
        serve(documentOf({sectionOf(0, 0, 100, 100, {pictureElement(u"green.png"_s, 10)}),
                          sectionOf(100, 0, 100, 100, {clockElement(10)})}));
        QVERIFY(m_player->start());
        QTRY_COMPARE_WITH_TIMEOUT(view(), View::Canvas, 20000);
        QTRY_COMPARE(m_server->requestCount(u"/media/green.png"_s), 2);  // the load, then the view
        QVERIFY(!isNear(left(), Qt::green));  // shown from the store, which fails too
        QVERIFY(cachedFiles().isEmpty());

        m_server->respond(u"/media/green.png"_s, media(green));
        QVERIFY(refresh());
        QTRY_VERIFY(isNear(left(), Qt::green));
        const QStringList files = cachedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(fileContents(QDir(MediaCache::directory()).filePath(files.first())), green);
    }

    // The disk refuses a write part-way through a download (a file-size limit):
    // the load goes on, nothing partial stays, and the next refresh caches it.
    void aWriteThatFailsPartWayLeavesNoFile() {
        QVERIFY(startShowingContent());
        const QByteArray big = pngOf(Qt::green, 512, true);
        QVERIFY(big.size() > 256 * 1024);
        m_server->respond(u"/media/green.png"_s, media(big));
        serve(documentOf({sectionOf(0, 0, 100, 100, {pictureElement(u"green.png"_s, 10)}),
                          sectionOf(100, 0, 100, 100, {clockElement(10)})}));
        {
            const FileSizeLimit limit(128 * 1024);
            QVERIFY(limit.applied());
            QVERIFY(refresh());
        }
        QCOMPARE(m_server->requestCount(u"/media/green.png"_s) >= 1, true);
        QVERIFY(m_console->lines().join(u'\n').contains(u"green.png"_s));
        QCOMPARE(cachedFiles().filter(u"green"_s), QStringList());
        QTRY_VERIFY(isNear(left(), Qt::green));  // from the media store meanwhile

        QVERIFY(refresh());
        const QStringList green = cachedFiles().filter(u"green"_s);
        QCOMPARE(green.size(), 1);
        QCOMPARE(fileContents(QDir(MediaCache::directory()).filePath(green.first())), big);
    }

    // A cached picture spoilt on disk, under validators the store still matches.
    // A copy cut short is no longer the size they describe: it is downloaded
    // whole at the run's first check, after the canvas is up. One spoilt at its own size cannot be
    // told from a good one: its turn shows the canvas behind, and the cycle moves on.
    void aSpoiltCachedPicture_data() {
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("cut short") << true;
        QTest::newRow("spoilt at its own size") << false;
    }

    void aSpoiltCachedPicture() {
        QFETCH(bool, cutShort);
        const ScriptedResponse red = media(pngOf(Qt::red));
        const QString path = cachedPathOf(u"red.png"_s);
        QVERIFY(QDir().mkpath(MediaCache::folder()));
        QVERIFY(QFile(path).open(QIODevice::WriteOnly) && fileContents(path).isEmpty());
        {
            QFile copy(path);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(red.body);
        }
        MediaCache::keepValidators(path, {red.etag, {}});
        {
            QFile copy(path);
            QVERIFY(copy.open(QIODevice::ReadWrite));
            if (cutShort) {
                QVERIFY(copy.resize(red.body.size() / 2));
            } else {
                copy.write(QByteArray(red.body.size(), 'x'));
            }
        }

        QVERIFY(m_player->start());
        QTRY_COMPARE_WITH_TIMEOUT(view(), View::Canvas, 20000);
        QTRY_COMPARE(m_server->requestCount(u"/media/red.png"_s), 1);
        if (cutShort) {
            // Checked once the canvas is up: the whole copy replaces it.
            QTRY_COMPARE(fileContents(path), red.body);
            return;
        }
        QTRY_VERIFY(isNear(left(), kCanvasGrey));
        m_time->advance(5s);
        QTRY_VERIFY(isNear(left(), Qt::blue));
        m_time->advance(5s);
        QTRY_VERIFY(isNear(left(), kCanvasGrey));
        QCOMPARE(fileContents(path), QByteArray(red.body.size(), 'x'));
    }

    // The document turns between vertical and not at every refresh: the screen
    // turns with it each time and goes on showing the pictures.
    void aDocumentFlippingAtEveryRefresh() {
        QVERIFY(startShowingContent());
        auto* wrapper = m_player->window()->findChild<RotatedScreenWrapper*>();
        QVERIFY(wrapper);
        for (int refreshes = 1; refreshes <= 6; ++refreshes) {
            const bool vertical = refreshes % 2 == 1;
            serve(picturesAndClock(vertical));
            QVERIFY(refresh());
            QCOMPARE(wrapper->quarterTurns(), vertical ? 3 : 0);
            QTRY_VERIFY(picturedShare() > 0.1);
        }
        QVERIFY(!m_player->holder()->hasError());
        QCOMPARE(cachedFiles().size(), 2);
    }

    // 200 sections of 50 elements each: the document loads, every section plays
    // and turns, and a refresh keeps every section playing.
    void aDocumentOfTwoHundredSections() {
        QJsonArray sections;
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 20; ++column) {
                QJsonArray elements;
                for (int element = 0; element < 50; ++element) {
                    elements.append(
                        element % 10 == 9
                            ? clockElement(2)
                            : pictureElement(element % 2 == 0 ? u"red.png"_s : u"blue.png"_s,
                                             1 + element % 3));
                }
                sections.append(sectionOf(column * 10, row * 10, 10, 10, elements));
            }
        }
        serve(documentOf(sections));
        QVERIFY(m_player->start());
        QTRY_COMPARE_WITH_TIMEOUT(view(), View::Canvas, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(sectionPlayers(m_player->window()->contentItem()).size(), 200,
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(picturedShare() > 0.5, 60000);

        m_time->advance(1s);
        const QList<SeccionWidget*> players = sectionPlayers(m_player->window()->contentItem());
        QCOMPARE(std::count_if(
                     players.cbegin(), players.cend(),
                     [](SeccionWidget* player) { return player->cycle()->currentIndex() == 1; }),
                 200);
        QVERIFY(refresh());
        QVERIFY(!m_player->holder()->hasError());
        QCOMPARE(sectionPlayers(m_player->window()->contentItem()).size(), 200);
        m_time->advance(2s);
        QTRY_VERIFY(picturedShare() > 0.5);
        QCOMPARE(m_server->requestCount(u"/media/red.png"_s), 1);
        QCOMPARE(m_server->requestCount(u"/media/blue.png"_s), 1);
    }
};

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"

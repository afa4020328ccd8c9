#include "platform/diagnostic_log.h"
#include "screens/home_screen.h"
#include "services/media_cache.h"
#include "support/loopback_http_server.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using View = HomeScreen::View;

namespace {

// One section with one picture, "a.png".
const QByteArray kDocument =
    R"({"id":"d","name":"n","template_id":"t","template":{"id":"t","name":"n",
    "is_vertical":false,"sections":[{"id":"s","x":0,"y":0,"width":100,"height":100,"position":1,
    "playlist":{"id":"p","overlays":[],"elements":[
        {"id":"e","playlist_element_type":0,"value":"a.png","duration_in_secs":5}]}}]}})";

const QString kPairingBase = u"https://pantalla.example/device/"_s;

ScriptedResponse picture() {
    ScriptedResponse response;
    response.body = "picture bytes";
    return response;
}

}  // namespace

// The home screen's decisions, driven as its item drives them, on virtual time,
// against a content service on the loopback. Only the replies of that service
// are awaited in real time, each until the state it brings.
class HomeScreenTest : public QObject {
    Q_OBJECT

private:
    PrivateTmpDir m_tmp;
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<ConsoleCapture> m_console;
    std::unique_ptr<ScreenServices> m_service;
    int m_keepAwakeRequests = 0;
    std::unique_ptr<DisplayProvider> m_provider;
    std::unique_ptr<HomeScreen> m_home;
    QList<View> m_views;  // every view the screen changed to, in order
    int m_storeNumber = 0;
    QString m_startingAddress;

    QString devicesPath(const QString& id) const { return u"/device/"_s + id + u"/devices"_s; }
    int requestsFor(const QString& id) const { return m_server->requestCount(devicesPath(id)); }

    // The screen as its item starts it: complete, then its first frame shown.
    void start() {
        m_home = std::make_unique<HomeScreen>(*m_provider, QUrl(kPairingBase),
                                              [this] { ++m_keepAwakeRequests; });
        connect(m_home.get(), &HomeScreen::viewChanged, this,
                [this] { m_views.append(m_home->view()); });
        m_home->initLoad();
        m_startingAddress = m_home->pairingAddress();  // before the store is read
        m_home->startAfterFirstFrame();
    }

    void advance(std::chrono::milliseconds duration) { m_time->advance(duration); }

    QString useFreshStore() {
        const QString path = m_tmp.filePath(u"store-%1.ini"_s.arg(++m_storeNumber));
        LocalStorageUtil::relocate(path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // The user's own preference file, when a test asks for it, lies here.
        qputenv("XDG_CONFIG_HOME", m_tmp.filePath(u"config"_s).toUtf8());
    }

    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_server = std::make_unique<LoopbackHttpServer>();
        m_console = std::make_unique<ConsoleCapture>();
        m_service = std::make_unique<ScreenServices>(m_server->addressesHere());
        m_provider = std::make_unique<DisplayProvider>(&m_service->content, &m_service->media);
        m_keepAwakeRequests = 0;
        useFreshStore();
        m_views.clear();
    }

    void cleanup() {
        m_home.reset();
        m_provider.reset();
        m_service.reset();
        m_server.reset();
        DiagnosticLog::instance().flush();
        m_console.reset();
        m_time.reset();
        QDir(MediaCache::directory()).removeRecursively();
    }

    void cleanupTestCase() { LocalStorageUtil::relocate({}); }

    // A first start makes an identifier, shows its pairing address as a QR code
    // and asks every 6 seconds; after a yes it shows the canvas, stores the
    // identifier and stops asking. The refresh then reloads silently.
    void firstStartPairs() {
        start();
        QCOMPARE(m_startingAddress, kPairingBase + u"/new"_s);  // the starting view's code
        const QString id = m_home->displayId();
        QVERIFY2(QRegularExpression(
                     u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s)
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        QCOMPARE(m_home->view(), View::Pairing);
        QCOMPARE(m_home->pairingAddress(), kPairingBase + id + u"/new"_s);
        // Keep-awake asked, once.
        QCOMPARE(m_keepAwakeRequests, 1);

        advance(5999ms);
        QCOMPARE(m_server->totalRequests(), 0);
        QSignalSpy notified(m_provider.get(), &DisplayProvider::changed);
        advance(1ms);
        QVERIFY(notified.wait());  // a refused fetch notifies once
        QCOMPARE(requestsFor(id), 1);
        advance(6s);
        QVERIFY(notified.wait());
        QCOMPARE(notified.size(), 2);
        QCOMPARE(requestsFor(id), 2);
        QCOMPARE(m_home->view(), View::Pairing);

        m_server->respond(devicesPath(id), ScriptedResponse::json(kDocument));
        m_server->respond(u"/media/a.png"_s, picture());
        advance(6s);
        QTRY_VERIFY(m_home->isLinked());
        QTRY_COMPARE(m_home->view(), View::Canvas);
        QCOMPARE(m_views, QList<View>({View::Loading, View::Canvas}));
        QVERIFY(!m_home->isPairing());
        QTRY_COMPARE(outcomeOf(LocalStorageUtil::getDisplayId()).value,
                     std::optional<std::optional<QString>>(id));

        advance(41s);  // 59 s: no more polls
        QCOMPARE(requestsFor(id), 3);
        advance(1s);  // 60 s: the silent refresh, with the stored identifier
        QTRY_COMPARE(notified.size(), 5);
        QCOMPARE(requestsFor(id), 4);
        QCOMPARE(m_views, QList<View>({View::Loading, View::Canvas}));
        QCOMPARE(m_server->requestCount(u"/media/a.png"_s), 1);  // reused from the cache
    }

    // While the holder reports a load, the ticks ask nothing.
    void pollsSkipWhileLoading() {
        start();
        const QString id = m_home->displayId();
        ScriptedResponse stalled = picture();
        stalled.stall = true;
        m_server->respond(devicesPath(id), ScriptedResponse::json(kDocument));
        m_server->respond(u"/media/a.png"_s, stalled);
        advance(6s);
        QTRY_COMPARE(m_server->requestCount(u"/media/a.png"_s), 1);
        QVERIFY(m_provider->isLoading());
        QTRY_COMPARE(m_home->view(), View::Loading);  // chosen on the next pass of the event loop
        for (int tick = 0; tick < 4; ++tick) {        // 12, 18, 24 and 30 seconds
            advance(6s);
        }
        QCOMPARE(requestsFor(id), 1);
        QVERIFY(m_provider->isLoading());

        // The unanswered download gives up 30 seconds after it was sent, at 36 s;
        // the tick then is still skipped, the one at 42 s pairs.
        m_server->respond(u"/media/a.png"_s, picture());
        advance(6s);
        QTRY_VERIFY(!m_provider->isLoading());
        QCOMPARE(requestsFor(id), 1);
        QVERIFY(!m_home->isLinked());
        advance(6s);
        QTRY_VERIFY(m_home->isLinked());
        QCOMPARE(requestsFor(id), 2);
    }

    // Before pairing the refresh asks nothing: 60 seconds bring 10 polls only.
    void refreshWaitsForPairing() {
        start();
        const QString id = m_home->displayId();
        QSignalSpy notified(m_provider.get(), &DisplayProvider::changed);
        for (int tick = 0; tick < 10; ++tick) {
            advance(6s);
            QVERIFY(notified.wait());  // the refused poll's end
            QCOMPARE(requestsFor(id), tick + 1);
        }
        QCOMPARE(m_server->totalRequests(), 10);
        QCOMPARE(m_home->view(), View::Pairing);
    }

    void storedIdentifierResumes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<View>("shown");
        QTest::newRow("content") << 200 << View::Canvas;
        QTest::newRow("service fails") << 500 << View::ErrorSplash;
    }

    // A stored identifier goes straight to the loading view, then to the canvas
    // or the error splash; there is no pairing and no poll. A failure is retried
    // by the silent refresh, which brings the canvas without the loading view.
    void storedIdentifierResumes() {
        QFETCH(int, status);
        QFETCH(View, shown);
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"stored-id"_s)).value);
        m_server->respond(devicesPath(u"stored-id"_s), ScriptedResponse::json(kDocument, status));
        m_server->respond(u"/media/a.png"_s, picture());
        start();
        QTRY_COMPARE(m_home->view(), shown);
        QCOMPARE(m_views, QList<View>({View::Loading, shown}));
        QCOMPARE(m_home->displayId(), u"stored-id"_s);
        QVERIFY(m_home->isLinked());
        QVERIFY(!m_home->isPairing());

        m_server->respond(devicesPath(u"stored-id"_s), ScriptedResponse::json(kDocument));
        advance(59s);
        QCOMPARE(requestsFor(u"stored-id"_s), 1);
        advance(1s);
        QTRY_COMPARE(requestsFor(u"stored-id"_s), 2);
        QTRY_VERIFY(!m_provider->hasError());
        QTRY_COMPARE(m_home->view(), View::Canvas);
        QCOMPARE(m_views.count(View::Loading), 1);
    }

    // A failed refresh while a display is shown keeps the canvas.
    void refreshErrorKeepsTheCanvas() {
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"stored-id"_s)).value);
        m_server->respond(devicesPath(u"stored-id"_s), ScriptedResponse::json(kDocument));
        m_server->respond(u"/media/a.png"_s, picture());
        start();
        QTRY_COMPARE(m_home->view(), View::Canvas);
        m_server->respond(devicesPath(u"stored-id"_s), ScriptedResponse::json("{}", 500));
        advance(60s);
        QTRY_VERIFY(m_provider->hasError());
        QVERIFY(m_provider->hasDisplay());
        QCOMPARE(m_home->view(), View::Canvas);
    }

    // Errors inside the timer routines are console lines, and the timers go on: a
    // start and then a refresh that cannot read the store (the screen keeps its
    // starting view); a later refresh loads what the repaired store holds.
    void storeReadErrorsAreConsoleLines() {
        const QString unreadable = useFreshStore();
        QFile file(unreadable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\ndisplay_id=a, b\n");
        file.close();
        start();
        QCOMPARE(m_console->lines().filter(u"no es texto"_s).size(), 1);
        QVERIFY(!m_home->isPairing());
        QCOMPARE(m_home->displayId(), QString());
        advance(60s);
        QCOMPARE(m_console->lines().filter(u"no es texto"_s).size(), 2);

        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"stored-id"_s)).value);
        advance(60s);
        QTRY_COMPARE(requestsFor(u"stored-id"_s), 1);
        QCOMPARE(m_server->totalRequests(), 1);
    }

    void unstorableIdentifierIsSaidAndRetried_data() {
        QTest::addColumn<bool>("ownFile");     // the user's own file, under XDG_CONFIG_HOME
        QTest::addColumn<QString>("blocker");  // what is in the way, in the temporary folder
        QTest::addColumn<QString>("reason");
        // Permissions stop no write of a test run as root; something in the way does.
        QTest::newRow("a file where the program's folder belongs")
            << true << u"config/pantalla"_s << u"es un archivo y no una carpeta"_s;
        QTest::newRow("a folder where the store's file belongs")
            << false << u"blocked.ini"_s << u"es una carpeta y no un archivo"_s;
    }

    // Pairing with a configuration folder that takes no file: the screen goes on
    // with the identifier in memory and refreshes with it, one diagnostic line
    // tells why and where, and the first refresh after the folder is repaired
    // stores it. Once stored, a refresh writes nothing.
    void unstorableIdentifierIsSaidAndRetried() {
        QFETCH(bool, ownFile);
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        start();
        const QString id = m_home->displayId();
        const QString blockerPath = m_tmp.filePath(blocker);
        const QString storeFile =
            ownFile ? m_tmp.filePath(u"config/pantalla/pantalla.ini"_s) : blockerPath;
        if (ownFile) {
            LocalStorageUtil::relocate({});
            QFile file(blockerPath);
            QVERIFY(QDir().mkpath(QFileInfo(blockerPath).absolutePath()));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            LocalStorageUtil::relocate(blockerPath);
            QVERIFY(QDir().mkpath(blockerPath));
        }
        m_server->respond(devicesPath(id), ScriptedResponse::json(kDocument));
        m_server->respond(u"/media/a.png"_s, picture());
        advance(6s);
        QTRY_VERIFY(m_home->isLinked());
        QTRY_COMPARE(m_home->view(), View::Canvas);
        DiagnosticLog::instance().flush();
        const QString folder = QFileInfo(storeFile).absolutePath();
        const QStringList said = m_console->lines().filter(folder);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(u"pantalla.pairing: "_s), qPrintable(said.first()));
        QVERIFY2(said.first().contains(id), qPrintable(said.first()));
        QVERIFY2(said.first().contains(reason), qPrintable(said.first()));

        advance(54s);  // 60 s: refreshed with the identifier in memory, still not stored
        QTRY_COMPARE(requestsFor(id), 2);
        DiagnosticLog::instance().flush();
        QCOMPARE(m_console->lines().filter(folder).size(), 1);

        QVERIFY(ownFile ? QFile::remove(blockerPath) : QDir(blockerPath).removeRecursively());
        advance(60s);
        QTRY_COMPARE(requestsFor(id), 3);
        QVERIFY2(fileContents(storeFile).contains("display_id=" + id.toUtf8()),
                 fileContents(storeFile).constData());

        QVERIFY(QFile::remove(storeFile));
        advance(60s);
        QTRY_COMPARE(requestsFor(id), 4);
        QVERIFY(!QFile::exists(storeFile));
        DiagnosticLog::instance().flush();
        QCOMPARE(m_console->lines().filter(folder).size(), 1);
    }

    // A pairing fetch that the service leaves unanswered is the only one: the
    // ticks that come while it waits ask nothing (the holder reports no load
    // until the document is in), and a tick after it gave up asks again.
    void stalledPairingFetchIsTheOnlyOne() {
        start();
        const QString id = m_home->displayId();
        ScriptedResponse stalled = ScriptedResponse::json(kDocument);
        stalled.stall = true;
        m_server->respond(devicesPath(id), stalled);
        advance(6s);
        QTRY_COMPARE(requestsFor(id), 1);
        for (int tick = 0; tick < 4; ++tick) {  // 12, 18, 24 and 30 seconds
            advance(6s);
        }
        QVERIFY(!m_provider->isLoading());
        // A request of the test's own through the same client, sent after every
        // tick's: once it is answered, a request of a tick would have come in too.
        // Four ticks and it fill the client's six connections to one server.
        QVERIFY(!outcomeOf(m_service->content.fetchDisplay(u"after-the-ticks"_s)).value);
        QCOMPARE(m_server->requestCount(devicesPath(u"after-the-ticks"_s)), 1);
        QCOMPARE(requestsFor(id), 1);

        m_server->respond(devicesPath(id), ScriptedResponse::json(kDocument));
        m_server->respond(u"/media/a.png"_s, picture());
        QSignalSpy notified(m_provider.get(), &DisplayProvider::changed);
        advance(6s);  // 36 s: the unanswered fetch gives up
        QTRY_VERIFY(!notified.isEmpty());
        advance(6s);  // 42 s: asked again, at this tick or the one before
        QTRY_VERIFY(m_home->isLinked());
        QCOMPARE(requestsFor(id), 2);
    }

    // A stored identifier is taken as it is, but stays one segment of the
    // pairing address.
    void pairingAddressEscapesTheIdentifier() {
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"x/../y?z"_s)).value);
        start();
        QCOMPARE(m_home->displayId(), u"x/../y?z"_s);
        QCOMPARE(m_home->pairingAddress(), kPairingBase + u"x%2F..%2Fy%3Fz/new"_s);
    }

    // Disposing of the screen stops both of its timers.
    void disposeStopsTheTimers() {
        start();
        QVERIFY(m_home->isPairing());
        const int running = m_time->scheduler().activeTimers();
        QVERIFY(running >= 2);
        m_home.reset();
        QCOMPARE(m_time->scheduler().activeTimers(), running - 2);
        advance(120s);
        QCOMPARE(m_server->totalRequests(), 0);
    }
};

QTEST_GUILESS_MAIN(HomeScreenTest)
#include "test_home_screen.moc"

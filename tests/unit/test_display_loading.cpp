#include "models/element.h"
#include "platform/diagnostic_log.h"
#include "platform/wall_clock.h"
#include "providers/display_provider.h"
#include "services/background_file_writer.h"
#include "services/kept_display.h"
#include "services/media_cache.h"
#include "support/loopback_http_server.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <nlohmann/json.hpp>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// A display document with one section per entry; each element is written
// "type:value" with the type picture, video, clock or weather.
QByteArray documentOf(const QList<QStringList>& sections, bool vertical = false) {
    static const QHash<QString, int> codes{
        {u"picture"_s, 0}, {u"video"_s, 1}, {u"clock"_s, 2}, {u"weather"_s, 3}};
    nlohmann::json sectionList = nlohmann::json::array();
    int id = 0;
    for (const QStringList& elements : sections) {
        nlohmann::json elementList = nlohmann::json::array();
        for (const QString& element : elements) {
            const QStringList parts = element.split(u':');
            elementList.push_back({{"playlist_element_type", codes.value(parts[0])},
                                   {"id", std::to_string(++id)},
                                   {"value", parts.value(1).toStdString()},
                                   {"duration_in_secs", 5}});
        }
        sectionList.push_back(
            {{"id", std::to_string(++id)},
             {"x", 0},
             {"y", 0},
             {"width", 100},
             {"height", 100},
             {"position", 1},
             {"playlist",
              {{"id", "p"}, {"elements", elementList}, {"overlays", nlohmann::json::array()}}}});
    }
    const nlohmann::json document{
        {"id", "d"},
        {"name", "n"},
        {"template_id", "t"},
        {"template",
         {{"id", "t"}, {"name", "n"}, {"is_vertical", vertical}, {"sections", sectionList}}}};
    return QByteArray::fromStdString(document.dump());
}

ScriptedResponse media(const QByteArray& body) {
    ScriptedResponse response;
    response.body = body;
    return response;
}

ScriptedResponse status(int code) {
    ScriptedResponse response;
    response.status = code;
    return response;
}

// The holder's state at each of its notifications.
struct Notifications {
    explicit Notifications(DisplayProvider& provider)
        : connection(
              QObject::connect(&provider, &DisplayProvider::changed, &provider, [this, &provider] {
                  loading.append(provider.isLoading());
                  errors.append(provider.errorMessageText());
              })) {}
    ~Notifications() { QObject::disconnect(connection); }
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    QMetaObject::Connection connection;
    QList<bool> loading;
    QStringList errors;
};

QList<std::optional<QString>> localPaths(const pantalla::Display& display) {
    QList<std::optional<QString>> paths;
    for (const auto& section : display.template_.sections) {
        for (const auto& element : section.playlist->elements) {
            paths.append(element.localPath);
        }
    }
    return paths;
}

}  // namespace

class DisplayLoadingTest : public QObject {
    Q_OBJECT

    PrivateTmpDir m_tmp;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<ScreenServices> m_service;
    std::unique_ptr<DisplayProvider> m_provider;
    QStringList m_requests;  // paths in the order they arrived

    void serveDocument(const QByteArray& document, int code = 200) {
        m_server->respond(u"/device/abc/devices"_s, ScriptedResponse::json(document, code));
    }
    [[nodiscard]] QStringList mediaRequests() const { return m_requests.filter(u"/media/"_s); }
    [[nodiscard]] QStringList diagnosticLines(ConsoleCapture& console) const {
        DiagnosticLog::instance().flush();
        return console.lines().filter(u"Error descargando"_s);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    void init() {
        m_server = std::make_unique<LoopbackHttpServer>();
        m_requests.clear();
        connect(m_server.get(), &LoopbackHttpServer::requestReceived, this,
                [this](const QString& path) { m_requests.append(path); });
        m_service = std::make_unique<ScreenServices>(m_server->addressesHere());
        m_provider = std::make_unique<DisplayProvider>(&m_service->content, &m_service->media);
    }

    void cleanup() {
        m_provider.reset();
        m_service.reset();
        m_server.reset();
        DiagnosticLog::instance().flush();
        QDir(MediaCache::directory()).removeRecursively();
        QFile::remove(KeptDisplay::defaultPath());
    }

    // --- loadDisplay ----------------------------------------------------------

    void loadDisplayInstallsTheDisplayAndCachesItsMedia() {
        serveDocument(documentOf({{u"picture:a.png"_s, u"clock"_s, u"video:v.mp4"_s},
                                  {u"weather"_s, u"picture:c.png"_s}}));
        for (const auto& name : {u"a.png"_s, u"v.mp4"_s, u"c.png"_s}) {
            m_server->respond(u"/media/"_s + name, media(name.toLatin1()));
        }
        Notifications notifications(*m_provider);

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QCOMPARE(notifications.loading, QList<bool>({true, false}));
        QVERIFY(m_provider->display());
        QVERIFY(!m_provider->errorMessage());
        const auto paths = localPaths(*m_provider->display());
        QCOMPARE(paths.size(), 5);
        QVERIFY(paths[0] && paths[0]->endsWith(u"a.png"_s));
        QVERIFY(!paths[1]);  // a clock downloads nothing
        QVERIFY(paths[2] && paths[2]->endsWith(u"v.mp4"_s));
        QVERIFY(!paths[3]);
        QVERIFY(paths[4] && paths[4]->endsWith(u"c.png"_s));
        // One at a time, in document order.
        QCOMPARE(mediaRequests(),
                 QStringList({u"/media/a.png"_s, u"/media/v.mp4"_s, u"/media/c.png"_s}));
    }

    // No view reads a display before it is announced: while its media download,
    // the holder shows what it showed before (here nothing).
    void theDisplayGoesOnShowOnlyWithItsMedia() {
        serveDocument(documentOf({{u"picture:a.png"_s, u"picture:b.png"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        m_server->respond(u"/media/b.png"_s, media("b"));
        int shownDuringDownloads = 0;
        connect(m_server.get(), &LoopbackHttpServer::requestReceived, this,
                [&](const QString& path) {
                    shownDuringDownloads += path.startsWith(u"/media/"_s) && m_provider->display();
                });

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QCOMPARE(mediaRequests().size(), 2);
        QCOMPARE(shownDuringDownloads, 0);
        const auto paths = localPaths(*m_provider->display());
        QVERIFY(paths[0] && paths[1]);
    }

    // Refreshes that come while a new medium downloads slowly: one load runs;
    // the same document again lets it finish; a newer document takes over at
    // once, and the older load's display never shows, even once its media are in.
    void refreshesDuringASlowDownload() {
        serveDocument(documentOf({{u"picture:a.png"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        const auto before = m_provider->display();
        Notifications notifications(*m_provider);

        // A turned template with a video that is slow to come.
        serveDocument(documentOf({{u"video:slow.mp4"_s}}, true));
        ScriptedResponse slow = media("slow video");
        slow.stall = true;
        m_server->respond(u"/media/slow.mp4"_s, slow);
        auto turned = capture(m_provider->loadDisplay(u"abc"_s, true));
        QTRY_COMPARE(m_server->requestCount(u"/media/slow.mp4"_s), 1);
        QCOMPARE(m_provider->display(), before);
        QVERIFY(!m_provider->display()->template_.isVertical);

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));  // the same document
        QCOMPARE(m_server->requestCount(u"/media/slow.mp4"_s), 1);
        QCOMPARE(m_provider->display(), before);
        QCOMPARE(notifications.loading, QList<bool>());

        serveDocument(documentOf({{u"picture:a.png"_s, u"clock"_s}}));  // a newer one
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        const auto newer = m_provider->display();
        QCOMPARE(newer->template_.sections[0].playlist->elements.size(), 2U);
        QCOMPARE(notifications.loading, QList<bool>({false}));

        slow.stall = false;
        m_server->respond(u"/media/slow.mp4"_s, slow);
        m_server->releaseStalled();
        QVERIFY(QCoro::waitFor(std::move(turned)).value);
        QCOMPARE(m_provider->display(), newer);
        QCOMPARE(notifications.loading, QList<bool>({false}));
        QVERIFY(!m_provider->isLoading());
    }

    // A restart with every medium cached while the store accepts connections
    // and never answers: the load shows the cached copies without asking the
    // store, and checks them in the background afterwards.
    void cachedMediaNeedNoAnswerFromTheStore() {
        const QStringList names{u"a.png"_s, u"b.png"_s, u"v.mp4"_s};
        serveDocument(documentOf({{u"picture:a.png"_s, u"video:v.mp4"_s}, {u"picture:b.png"_s}}));
        for (const QString& name : names) {
            m_server->respond(u"/media/"_s + name, media(name.toLatin1()));
        }
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        QCOMPARE(mediaRequests().size(), 3);
        QTRY_COMPARE(m_service->media.checksUnderWay(), 0);

        ScriptedResponse hanging;
        hanging.stall = true;
        for (const QString& name : names) {
            m_server->respond(u"/media/"_s + name, hanging);
        }
        m_provider.reset();
        m_service = std::make_unique<ScreenServices>(m_server->addressesHere());
        m_provider = std::make_unique<DisplayProvider>(&m_service->content, &m_service->media);
        QSignalSpy checked(&m_service->media, &MediaStore::cachedCopyChecked);
        m_requests.clear();

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QCOMPARE(mediaRequests(), QStringList());
        const auto paths = localPaths(*m_provider->display());
        QVERIFY(paths[0] && paths[1] && paths[2]);
        QVERIFY(!m_provider->isLoading());
        // Then a few checks at a time: two hang, the third waits for them.
        QTRY_COMPARE(mediaRequests().size(), MediaStore::kChecksAtOnce);
        QCOMPARE(checked.size(), 0);
    }

    void aSilentLoadNotifiesOnlyAtItsEnd() {
        serveDocument(documentOf({{u"clock"_s}}));
        Notifications notifications(*m_provider);
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        QCOMPARE(notifications.loading, QList<bool>({false}));
        QVERIFY(m_provider->display());
    }

    void aFailedLoadKeepsTheDisplayAndRecordsTheError_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");  // the start of errorMessage

        QTest::newRow("status 500")
            << QByteArray("{}") << 500 << u"Exception: Error al cargar display"_s;
        QTest::newRow("not JSON") << QByteArray("{nope") << 200 << u"[json.exception.parse_error"_s;
        QTest::newRow("root is an array") << QByteArray("[]") << 200 << u"expected an object"_s;
        QTest::newRow("a broken rule")
            << QByteArray(R"({"id":"d","name":"n","template_id":"t","template":3})") << 200
            << u"template: expected an object"_s;
        QTest::newRow("nested 100000 deep")
            << "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << 200
            << u"document: nested more than 100 levels deep"_s;
    }
    void aFailedLoadKeepsTheDisplayAndRecordsTheError() {
        QFETCH(QByteArray, document);
        QFETCH(int, code);
        QFETCH(QString, error);
        serveDocument(documentOf({{u"clock"_s}}));
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        const auto before = m_provider->display();
        serveDocument(document, code);

        for (const bool silent : {false, true}) {
            Notifications notifications(*m_provider);
            QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, silent));

            QCOMPARE(m_provider->display(), before);
            QVERIFY2(m_provider->errorMessageText().startsWith(error) ||
                         m_provider->errorMessageText().contains(error),
                     qPrintable(m_provider->errorMessageText()));
            // The error is cleared at the start and set by the end.
            QCOMPARE(notifications.loading,
                     silent ? QList<bool>({false}) : QList<bool>({true, false}));
            QCOMPARE(notifications.errors.first().isEmpty(), !silent);
            QCOMPARE(notifications.errors.last(), m_provider->errorMessageText());
        }
    }

    void aStatusErrorHasItsExactText() {
        serveDocument("{}", 503);
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        QCOMPARE(m_provider->errorMessageText(), u"Exception: Error al cargar display"_s);
        QVERIFY(!m_provider->display());
    }

    void failedDownloadsAreLoggedAndTheLoadGoesOn() {
        ConsoleCapture console;
        serveDocument(documentOf({{u"picture:a.png"_s, u"video:v.mp4"_s}}));
        m_server->respond(u"/media/a.png"_s, status(404));
        m_server->respond(u"/media/v.mp4"_s, status(500));

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QVERIFY(m_provider->display());
        QVERIFY(!m_provider->errorMessage());
        QCOMPARE(localPaths(*m_provider->display()),
                 QList<std::optional<QString>>({std::nullopt, std::nullopt}));
        const QStringList expected{u"Error descargando a.png: Exception: Error al descargar "_s +
                                       m_server->address(u"/media/a.png"_s),
                                   u"Error descargando v.mp4: Exception: Error al descargar "_s +
                                       m_server->address(u"/media/v.mp4"_s)};
        QCOMPARE(diagnosticLines(console), expected);
    }

    // Elements that share an address share one request per load: each gets the
    // copy, and an address that fails writes one line, however many name it.
    void elementsOfOneAddressShareOneRequest() {
        ConsoleCapture console;
        serveDocument(documentOf({{u"picture:a.png"_s, u"picture:gone.png"_s, u"picture:a.png"_s},
                                  {u"picture:a.png"_s, u"clock"_s, u"picture:gone.png"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QCOMPARE(m_server->requestCount(u"/media/a.png"_s), 1);
        QCOMPARE(m_server->requestCount(u"/media/gone.png"_s), 1);
        const QList<std::optional<QString>> paths = localPaths(*m_provider->display());
        QVERIFY(paths.at(0));
        QCOMPARE(paths, QList<std::optional<QString>>({paths.at(0), std::nullopt, paths.at(0),
                                                       paths.at(0), std::nullopt, std::nullopt}));
        const QString line = u"Error descargando gone.png: Exception: Error al descargar "_s +
                             m_server->address(u"/media/gone.png"_s);
        QCOMPARE(diagnosticLines(console), QStringList({line}));
    }

    void aLaterLoadClearsTheError() {
        serveDocument("{}", 500);
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        QVERIFY(m_provider->hasError());
        serveDocument(documentOf({{u"clock"_s}}));
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        QVERIFY(!m_provider->hasError());
        QVERIFY(m_provider->display());
    }

    void aHolderGoneDuringTheLoadIsLeftAlone() {
        serveDocument(documentOf({{u"picture:a.png"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        // The holder goes away while its document is on the way.
        connect(m_server.get(), &LoopbackHttpServer::requestReceived, this,
                [this] { m_provider.reset(); });
        auto load = m_provider->loadDisplay(u"abc"_s);
        QCoro::waitFor(load);  // ends without touching the holder (the sanitizers watch)
        QCOMPARE(m_server->requestCount(u"/media/a.png"_s), 0);
    }

    // --- loadInitialDisplay ---------------------------------------------------

    void loadInitialDisplayAnswersWhetherMediaArrived_data() {
        QTest::addColumn<QList<int>>("mediaStatus");  // of a.png, b.png, c.png
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("requested");

        const QStringList all{u"/media/a.png"_s, u"/media/b.png"_s, u"/media/c.png"_s};
        QTest::newRow("all arrive") << QList<int>{200, 200, 200} << true << all;
        QTest::newRow("the first fails") << QList<int>{404, 200, 200} << false << all.mid(0, 1);
        QTest::newRow("the second fails") << QList<int>{200, 500, 200} << true << all.mid(0, 2);
    }
    void loadInitialDisplayAnswersWhetherMediaArrived() {
        QFETCH(QList<int>, mediaStatus);
        QFETCH(bool, answer);
        QFETCH(QStringList, requested);
        ConsoleCapture console;
        serveDocument(
            documentOf({{u"picture:a.png"_s, u"clock"_s}, {u"video:b.png"_s, u"picture:c.png"_s}}));
        const QStringList names{u"a.png"_s, u"b.png"_s, u"c.png"_s};
        for (int i = 0; i < names.size(); ++i) {
            ScriptedResponse response = media("m");
            response.status = mediaStatus[i];
            m_server->respond(u"/media/"_s + names[i], response);
        }
        Notifications notifications(*m_provider);

        const auto outcome = outcomeOf(m_provider->loadInitialDisplay(u"abc"_s));

        QCOMPARE(outcome.value, std::optional<bool>(answer));
        QCOMPARE(mediaRequests(), requested);
        QCOMPARE(notifications.loading, QList<bool>({true, false}));
        QVERIFY(m_provider->display());
        QCOMPARE(diagnosticLines(console).size(), mediaStatus.count(200) == 3 ? 0 : 1);
        // Elements after the failure keep no local copy.
        const auto paths = localPaths(*m_provider->display());
        QCOMPARE(paths[3].has_value(), requested.size() == 3);
    }

    void loadInitialDisplayWithoutMedia_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<bool>>("notified");
        QTest::addColumn<bool>("installed");

        QTest::newRow("clock and weather only")
            << documentOf({{u"clock"_s, u"weather"_s}}) << 200 << QList<bool>{true, false} << true;
        QTest::newRow("status 500") << QByteArray("{}") << 500 << QList<bool>{false} << false;
        QTest::newRow("root is an array")
            << QByteArray("[]") << 200 << QList<bool>{true, false} << false;
    }
    void loadInitialDisplayWithoutMedia() {
        QFETCH(QByteArray, document);
        QFETCH(int, code);
        QFETCH(QList<bool>, notified);
        QFETCH(bool, installed);
        serveDocument(document, code);
        Notifications notifications(*m_provider);

        const auto outcome = outcomeOf(m_provider->loadInitialDisplay(u"abc"_s));

        QCOMPARE(outcome.value, std::optional<bool>(false));
        QCOMPARE(notifications.loading, notified);
        QCOMPARE(m_provider->hasDisplay(), installed);
        QVERIFY(!m_provider->hasError());  // the pairing load never records an error
    }

    // A load that fails leaves one line in the diagnostic log naming the screen
    // and the reason, so a screen that never pairs tells its operator why.
    // After a load whose media are all cached, the cache keeps to its limits:
    // a file no load has used for a week goes, then unused files while the
    // cache is too large, each with a diagnostic line; the files of the display
    // on show stay, over the limit or not. A load with a failure removes nothing.
    void aLoadWithAllItsMediaPrunesTheCache_data() {
        QTest::addColumn<bool>("allCached");
        QTest::newRow("all cached") << true;
        QTest::newRow("one download failed") << false;
    }
    void aLoadWithAllItsMediaPrunesTheCache() {
        QFETCH(bool, allCached);
        const QDateTime now(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
        const ClockAt clock([now] { return now; });
        CacheLimits tiny;
        tiny.maxBytes = 2;
        ScreenServices service(m_server->addressesHere(), tiny);
        DisplayProvider provider(&service.content, &service.media);
        serveDocument(documentOf({{u"picture:a.png"_s, u"picture:b.png"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        m_server->respond(u"/media/b.png"_s, allCached ? media("b") : status(500));
        const auto cachedFile = [&now](const QString& name, int daysUnused) {
            const QString path = MediaCache::directory() + u'/' + name;
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("old");
            }
            file.close();
            MediaCache::markUsed(path, now.addDays(-daysUnused));
            return path;
        };
        const QString stale = cachedFile(u"0123456789ab-stale.png"_s, 8);
        const QString recent = cachedFile(u"0123456789ab-recent.png"_s, 1);
        ConsoleCapture console;
        QSignalSpy pruned(&service.media, &MediaStore::cachePruned);

        QCoro::waitFor(provider.loadDisplay(u"abc"_s));
        // The disk worker's work, then its report on this thread.
        service.media.disk().waitForDone();
        QCoreApplication::processEvents();

        QCOMPARE(pruned.size(), allCached ? 1 : 0);
        QCOMPARE(QFile::exists(stale), !allCached);
        QCOMPARE(QFile::exists(recent), !allCached);
        for (const auto& path : localPaths(*provider.display())) {
            QVERIFY(!path || QFile::exists(*path));
        }
        QCOMPARE(localPaths(*provider.display()).count(std::nullopt), allCached ? 0 : 1);
        DiagnosticLog::instance().flush();
        const QStringList removals = console.lines().filter(u"pantalla.cache: se borra"_s);
        QCOMPARE(removals.size(), allCached ? 2 : 0);
        if (allCached) {
            QVERIFY2(removals.at(0).contains(u"0123456789ab-stale.png: sin usar desde"_s),
                     qPrintable(removals.at(0)));
            QVERIFY2(removals.at(1).contains(u"0123456789ab-recent.png: la caché supera"_s),
                     qPrintable(removals.at(1)));
        }
    }

    void everyFailedLoadLeavesOneDiagnosticLine_data() {
        QTest::addColumn<bool>("pairing");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("code");  // 0: nobody answers
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");

        const QString pairingLine = u"pantalla.pairing: la pantalla abc no se pudo enlazar: "_s;
        QTest::newRow("pairing, refused status") << true << QByteArray("{}") << 404 << pairingLine
                                                 << u"Exception: Error al cargar display"_s;
        QTest::newRow("pairing, refused document")
            << true << QByteArray("[]") << 200 << pairingLine << u"expected an object"_s;
        QTest::newRow("pairing, unreachable service")
            << true << QByteArray() << 0 << pairingLine << u"refused"_s;
        QTest::newRow("load, refused status")
            << false << QByteArray("{}") << 500
            << u"pantalla.network: no se pudo cargar la pantalla abc: "_s
            << u"Exception: Error al cargar display"_s;
    }
    void everyFailedLoadLeavesOneDiagnosticLine() {
        QFETCH(bool, pairing);
        QFETCH(QByteArray, document);
        QFETCH(int, code);
        QFETCH(QString, line);
        QFETCH(QString, reason);
        if (code == 0) {
            m_server = std::make_unique<LoopbackHttpServer>();  // the old port now refuses
        } else {
            serveDocument(document, code);
        }
        ConsoleCapture console;

        if (pairing) {
            QCOMPARE(outcomeOf(m_provider->loadInitialDisplay(u"abc"_s)).value,
                     std::optional<bool>(false));
        } else {
            QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        }
        DiagnosticLog::instance().flush();

        const QStringList reports = console.lines().filter(QRegularExpression(u"^pantalla\\."_s));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(line), qPrintable(reports.first()));
        QVERIFY2(reports.first().contains(reason), qPrintable(reports.first()));
    }

    // --- the kept display ------------------------------------------------------

    void aDisplayIsKeptOnlyWithAllItsMediaCachedAndTheSetting_data() {
        QTest::addColumn<bool>("keeping");
        QTest::addColumn<bool>("allCached");
        QTest::newRow("kept") << true << true;
        QTest::newRow("a failed download") << true << false;
        QTest::newRow("without the setting") << false << true;
    }
    void aDisplayIsKeptOnlyWithAllItsMediaCachedAndTheSetting() {
        QFETCH(bool, keeping);
        QFETCH(bool, allCached);
        const QByteArray document = documentOf({{u"picture:a.png"_s, u"clock"_s}});
        serveDocument(document);
        m_server->respond(u"/media/a.png"_s, allCached ? media("a") : status(500));
        if (keeping) {
            m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        }

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QVERIFY(m_provider->display());
        QCOMPARE(QFile::exists(KeptDisplay::defaultPath()), keeping && allCached);
        const auto kept = KeptDisplay::read(KeptDisplay::defaultPath(), u"abc"_s);
        QCOMPARE(kept.has_value(), keeping && allCached);
        if (kept) {
            QVERIFY(*kept == nlohmann::json::parse(document.toStdString()));
        }
        QVERIFY(!KeptDisplay::read(KeptDisplay::defaultPath(), u"other"_s));
        // No temporary file is left beside it.
        const QStringList left = QFileInfo(KeptDisplay::defaultPath())
                                     .dir()
                                     .entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left,
                 keeping && allCached ? QStringList({u"last-display.json"_s}) : QStringList());
    }

    // The refresh runs every minute: an unchanged document is not written again.
    void theCopyIsWrittenOnlyWhenItChanges() {
        serveDocument(documentOf({{u"clock"_s}}));
        m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        QVERIFY(KeptDisplay::read(KeptDisplay::defaultPath(), u"abc"_s));
        QFile marked(KeptDisplay::defaultPath());
        QVERIFY(marked.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marked.write("marked");
        marked.close();

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        QVERIFY(marked.open(QIODevice::ReadOnly));
        QCOMPARE(marked.readAll(), QByteArray("marked"));
        marked.close();

        const QByteArray changed = documentOf({{u"clock"_s}, {u"weather"_s}});
        serveDocument(changed);
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        QVERIFY(KeptDisplay::read(KeptDisplay::defaultPath(), u"abc"_s) ==
                std::optional(nlohmann::json::parse(changed.toStdString())));
    }

    void aFailedFirstLoadShowsTheKeptDisplay() {
        serveDocument(documentOf({{u"picture:a.png"_s, u"clock"_s}, {u"video:v.mp4"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        m_server->respond(u"/media/v.mp4"_s, media("v"));
        m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        const auto cachedPaths = localPaths(*m_provider->display());
        QVERIFY(cachedPaths[0] && cachedPaths[2]);
        QTRY_COMPARE(m_service->media.checksUnderWay(), 0);
        // A restart with the service away.
        m_provider = std::make_unique<DisplayProvider>(&m_service->content, &m_service->media);
        m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        m_server->setDown(true);
        m_requests.clear();
        Notifications notifications(*m_provider);
        ConsoleCapture console;

        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));

        QVERIFY(m_provider->display());
        QVERIFY2(!m_provider->hasError(), qPrintable(m_provider->errorMessageText()));
        QCOMPARE(notifications.loading, QList<bool>({true, false}));
        QCOMPARE(localPaths(*m_provider->display()), cachedPaths);
        QCOMPARE(m_provider->display()->template_.sections.size(), 2);
        QVERIFY(m_requests.isEmpty());  // the media come from the cache alone
        DiagnosticLog::instance().flush();
        const QStringList reports = console.lines().filter(QRegularExpression(u"^pantalla\\."_s));
        QCOMPARE(reports.size(), 1);
        const QString line =
            u"pantalla.network: sin servicio al arrancar, se muestra la última pantalla guardada de abc: "_s;
        QVERIFY2(reports.first().startsWith(line), qPrintable(reports.first()));
        QVERIFY2(reports.first().size() > line.size(), qPrintable(reports.first()));

        // The next good refresh replaces it.
        m_server->setDown(false);
        serveDocument(documentOf({{u"clock"_s}}));
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s, true));
        QCOMPARE(m_provider->display()->template_.sections.size(), 1);
    }

    void aKeptDisplayThatDoesNotFitIsNotShown_data() {
        QTest::addColumn<QString>("variant");
        QTest::newRow("another identifier") << u"other id"_s;
        QTest::newRow("a media file gone") << u"media gone"_s;
        QTest::newRow("a cut file") << u"cut"_s;
        QTest::newRow("not a document") << u"not a document"_s;
        QTest::newRow("without the setting") << u"no setting"_s;
        QTest::newRow("a silent load") << u"silent"_s;
    }
    void aKeptDisplayThatDoesNotFitIsNotShown() {
        QFETCH(QString, variant);
        serveDocument(documentOf({{u"picture:a.png"_s, u"video:v.mp4"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        m_server->respond(u"/media/v.mp4"_s, media("v"));
        m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        QCoro::waitFor(m_provider->loadDisplay(u"abc"_s));
        QVERIFY(QFile::exists(KeptDisplay::defaultPath()));
        // The background checks of the cached copies end before the store goes.
        QTRY_COMPARE(m_service->media.checksUnderWay(), 0);
        const auto cachedPaths = localPaths(*m_provider->display());
        m_provider = std::make_unique<DisplayProvider>(&m_service->content, &m_service->media);
        if (variant != u"no setting"_s) {
            m_provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        }
        const auto rewrite = [](const QByteArray& content) {
            QFile file(KeptDisplay::defaultPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), content.size());
        };
        if (variant == u"media gone"_s) {
            QVERIFY(QFile::remove(*cachedPaths[1]));
        } else if (variant == u"cut"_s) {
            QFile file(KeptDisplay::defaultPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray whole = file.readAll();
            file.close();
            rewrite(whole.left(whole.size() / 2));
        } else if (variant == u"not a document"_s) {
            rewrite("abc\n{\"id\":\"d\"}");
        }
        m_server->setDown(true);
        ConsoleCapture console;

        const QString displayId = variant == u"other id"_s ? u"other"_s : u"abc"_s;
        QCoro::waitFor(m_provider->loadDisplay(displayId, variant == u"silent"_s));

        QVERIFY(!m_provider->display());
        QVERIFY(m_provider->hasError());
        DiagnosticLog::instance().flush();
        const QStringList reports = console.lines().filter(QRegularExpression(u"^pantalla\\."_s));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(u"pantalla.network: no se pudo cargar la pantalla "_s +
                                            displayId),
                 qPrintable(reports.first()));
    }

    void loadInitialDisplayWithEverythingCachedSendsNoMediaRequest() {
        serveDocument(documentOf({{u"picture:a.png"_s, u"video:v.mp4"_s}}));
        m_server->respond(u"/media/a.png"_s, media("a"));
        m_server->respond(u"/media/v.mp4"_s, media("v"));
        QCOMPARE(outcomeOf(m_provider->loadInitialDisplay(u"abc"_s)).value,
                 std::optional<bool>(true));
        m_requests.clear();

        const auto outcome = outcomeOf(m_provider->loadInitialDisplay(u"abc"_s));

        QCOMPARE(outcome.value, std::optional<bool>(true));
        QCOMPARE(m_requests, QStringList({u"/device/abc/devices"_s}));
    }
};

QTEST_GUILESS_MAIN(DisplayLoadingTest)
#include "test_display_loading.moc"

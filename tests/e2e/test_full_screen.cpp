#include "support/loopback_http_server.h"
#include "support/outside_checks.h"
#include "support/qr_reader.h"
#include "support/x_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kTitle = u"Pantalla de Sala de Espera"_s;

// The real player, started as it is deployed (no PANTALLA_WINDOW) on `server`,
// with its own store, cache and temporary files, asking `service`.
class Player {
public:
    Player(const XServer& server, const LoopbackHttpServer& service) {
        QProcessEnvironment environment =
            server.environment(QProcessEnvironment::systemEnvironment());
        environment.remove(u"PANTALLA_WINDOW"_s);
        // The slow unwinder the in-process tests use deadlocks the render thread
        // against Mesa's; and at exit the media backend still holds its PulseAudio
        // context, so leaks are left to the in-process tests.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        for (const auto& [variable, folder] :
             {std::pair{u"XDG_CONFIG_HOME"_s, u"config"_s},
              std::pair{u"XDG_CACHE_HOME"_s, u"cache"_s},
              std::pair{u"XDG_RUNTIME_DIR"_s, u"runtime"_s}, std::pair{u"TMPDIR"_s, u"tmp"_s}}) {
            QDir(m_home.path()).mkpath(folder);
            environment.insert(variable, m_home.filePath(folder));
        }
        QFile::setPermissions(m_home.filePath(u"runtime"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                           u"unix:path="_s + m_home.filePath(u"no-bus"_s));
        environment.insert(u"PANTALLA_CONTENT_SERVICE_URL"_s, service.address(u"/device/"_s));
        environment.insert(u"PANTALLA_PAIRING_BASE_URL"_s, service.address(u"/device/"_s));
        environment.insert(u"PANTALLA_MEDIA_BASE_URL"_s, service.address(u"/media/"_s));
        m_process.setProcessEnvironment(environment);
        m_process.start(qEnvironmentVariable("PANTALLA_BINARY"), {});
    }

    ~Player() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    [[nodiscard]] bool started() { return m_process.waitForStarted(); }

    // Sends `signal` and waits for the end; false when the player did not end in time.
    bool stop(int signal) {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        return m_process.waitForFinished(30000);
    }

    [[nodiscard]] QProcess& process() { return m_process; }
    [[nodiscard]] QString output() { return QString::fromUtf8(m_process.readAllStandardOutput()); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

// The player's top-level window where the server shows it, or an empty rectangle.
QRect playerWindow(const XServer& server) {
    for (const XServer::TopLevel& topLevel : server.topLevels()) {
        if (topLevel.viewable && topLevel.title == kTitle) {
            return topLevel.geometry;
        }
    }
    return {};
}

// What the screen shows: the text of the QR codes read on it.
QString qrCodesOnScreen(const XServer& server) {
    return QString::fromUtf8(readQrCodes(server.grab())).trimmed();
}

}  // namespace

class FullScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LoopbackHttpServer> m_service;

    static QRect screenOf(const XServer& server) { return {QPoint(0, 0), server.rootSize()}; }

    // The display identifier in the pairing address that the screen shows as a
    // QR code; empty while it shows none.
    QString pairingIdOnScreen(const XServer& server) {
        const QRegularExpression pairing(
            u"^"_s + QRegularExpression::escape(m_service->address(u"/device/"_s)) +
            u"([0-9a-f-]{36})/new$"_s);
        m_lastQrCodes = qrCodesOnScreen(server);
        return pairing.match(m_lastQrCodes).captured(1);
    }

    QString m_lastQrCodes;

    // The player's window covers the whole screen and shows the pairing code.
    void expectPairingViewCoveringTheScreen(XServer& server) {
        waitFor([&] { return playerWindow(server) == screenOf(server); }, 30s);
        QCOMPARE(playerWindow(server), screenOf(server));
        QVERIFY2(waitFor([&] { return !pairingIdOnScreen(server).isEmpty(); }, 30s),
                 qPrintable(m_lastQrCodes));
    }

private Q_SLOTS:
    void init() { m_service = std::make_unique<LoopbackHttpServer>(); }
    void cleanup() { m_service.reset(); }

    // The default start on a bare X server: the window covers the screen, the
    // pairing view is painted on it, without a pointer, and pairing has begun.
    void coversABareXServer() {
        XServer server(XServer::Kind::Xvfb, QSize(1280, 720));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        QVERIFY(!server.pointerIsInvisible());  // the server's own pointer, before the player
        QSignalSpy requests(m_service.get(), &LoopbackHttpServer::requestReceived);

        Player player(server, *m_service);
        QVERIFY(player.started());
        expectPairingViewCoveringTheScreen(server);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString id = pairingIdOnScreen(server);
        QVERIFY(cornersPainted(server.grab()));
        QVERIFY(server.pointerIsInvisible());

        // The first poll comes 6 s after the first frame.
        QVERIFY(waitFor([&] { return requests.size() > 0; }, 20s));
        QCOMPARE(requests.first().first().toString(), u"/device/"_s + id + u"/devices"_s);
        QVERIFY(player.stop(SIGTERM));
        QCOMPARE(player.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.process().exitCode(), 0);
    }

    // Xvfb keeps the size it started with (RandR answers BadValue to any other);
    // Xvnc is just as bare and lets RandR change it.
    void followsTheScreenSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller") << QSize(1024, 768);
        QTest::newRow("larger") << QSize(1920, 1080);
    }

    void followsTheScreenSize() {
        QFETCH(QSize, size);
        XServer server(XServer::Kind::Xvnc, QSize(1280, 720));
        if (!server.failure().isEmpty()) {
            QSKIP(qPrintable(u"no X server whose size can change: "_s + server.failure()));
        }
        Player player(server, *m_service);
        QVERIFY(player.started());
        expectPairingViewCoveringTheScreen(server);
        if (QTest::currentTestFailed()) {
            return;
        }

        const QString mode = QString::number(size.width()) + u'x' + QString::number(size.height());
        QCOMPARE(server.runClient(u"xrandr"_s, {u"-s"_s, mode}), 0);
        QCOMPARE(server.rootSize(), size);
        waitFor([&] { return playerWindow(server) == QRect(QPoint(0, 0), size); }, 10s);
        QCOMPARE(playerWindow(server), QRect(QPoint(0, 0), size));
        // Painted again at the new size, up to its corners.
        QVERIFY(waitFor([&] { return cornersPainted(server.grab()); }, 10s));
        QVERIFY2(!pairingIdOnScreen(server).isEmpty(), qPrintable(m_lastQrCodes));
    }

    void keepsTheScreenSaverOff_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("asked to stop") << int(SIGTERM) << 0;  // quits and undoes its requests
        QTest::newRow("killed") << int(SIGKILL) << -1;  // the server drops them with the connection
    }

    // With the X screen saver due after 2 s without input, it stays off while the
    // player runs, and can come on again once the player has ended.
    void keepsTheScreenSaverOff() {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        constexpr int kTimeout = 2;
        XServer server(XServer::Kind::Xvfb, QSize(640, 480));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        server.setScreenSaverTimeout(kTimeout);
        QVERIFY(waitFor([&] { return server.screenSaverIsOn(); }, 10s));  // it does come on here

        Player player(server, *m_service);
        QVERIFY(player.started());
        QVERIFY2(waitFor([&] { return !pairingIdOnScreen(server).isEmpty(); }, 30s),
                 qPrintable(m_lastQrCodes));
        server.resetScreenSaver();
        QVERIFY(!server.screenSaverIsOn());
        // Three times the timeout without input, and no screen saver.
        const QDeadlineTimer watch(std::chrono::seconds(3 * kTimeout));
        while (!watch.hasExpired()) {
            QVERIFY2(!server.screenSaverIsOn(), "the screen saver came on while the player runs");
            QTest::qWait(100);
        }
        QCOMPARE(player.process().state(), QProcess::Running);

        QVERIFY(player.stop(signal));
        if (exitCode >= 0) {
            QCOMPARE(player.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(player.process().exitCode(), exitCode);
        }
        QVERIFY(waitFor([&] { return server.screenSaverIsOn(); }, 10s));
        const QString console = player.output();
        QVERIFY2(!console.contains(u"salvapantallas"_s),
                 qPrintable(console));  // it said nothing of failing
    }
};

QTEST_GUILESS_MAIN(FullScreenTest)
#include "test_full_screen.moc"

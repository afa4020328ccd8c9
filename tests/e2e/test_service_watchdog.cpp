#include "support/loopback_http_server.h"
#include "support/notify_socket.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/x_server.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <signal.h>

using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Messages = QList<QByteArray>;

// The player's window is mapped over the whole of the server's screen.
bool shownFullScreen(const XServer& server) {
    for (const XServer::TopLevel& topLevel : server.topLevels()) {
        if (topLevel.viewable && topLevel.title == u"Pantalla de Sala de Espera"_s) {
            return topLevel.geometry == QRect(QPoint(0, 0), server.rootSize());
        }
    }
    return false;
}

// The lines of `console`, without those of the pairing poll, which name the
// screen's identifier and come when the poll's timer says.
QSet<QString> linesOtherThanPairing(const QString& console) {
    static const QRegularExpression id(
        u"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"_s);
    QSet<QString> lines;
    for (const QString& line : console.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(id)) {
            lines.insert(line);
        }
    }
    return lines;
}

// Collects what arrives on `socket` for `duration` of wall time, serving events.
Messages collectFor(NotifySocket& socket, std::chrono::milliseconds duration) {
    Messages messages;
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        messages += socket.take();
    }
    return messages + socket.take();
}

// Collects what arrives on `socket` until `done` holds for it or `timeout` passes.
template <typename Done>
Messages collectUntil(NotifySocket& socket, Done done, std::chrono::milliseconds timeout) {
    Messages messages;
    const QDeadlineTimer deadline(timeout);
    while (!done(messages) && !deadline.hasExpired()) {
        QTest::qWait(50);
        messages += socket.take();
    }
    return messages;
}

}  // namespace

// The real player under a stand-in for systemd: NOTIFY_SOCKET, WATCHDOG_USEC and
// WATCHDOG_PID as a Type=notify unit with WatchdogSec= gives them, on a bare X
// server, started as deployed.
class ServiceWatchdogTest : public QObject {
    Q_OBJECT

private:
    static constexpr auto kWatchdog = 1s;  // keep-alives every half second

private Q_SLOTS:
    // Ready once the pairing view is on screen; keep-alives while the player runs;
    // none while it is frozen; again once it runs on.
    void readyThenKeepAlivesWhileRunning() {
        XServer server(XServer::Kind::Xvfb, QSize(800, 600));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        LoopbackHttpServer service;
        NotifySocket socket;
        QVERIFY2(socket.failure().isEmpty(), qPrintable(socket.failure()));

        PlayerProcess player(server, service.url(u"/"_s));
        player.environment().insert(u"NOTIFY_SOCKET"_s, socket.path());
        player.environment().insert(
            u"WATCHDOG_USEC"_s,
            QString::number(
                std::chrono::duration_cast<std::chrono::microseconds>(kWatchdog).count()));
        // systemd names the process it watches; the shell's own id is the player's after exec.
        QVERIFY(player.start(u"sh"_s, {u"-c"_s, u"export WATCHDOG_PID=$$; exec \"$0\""_s,
                                       qEnvironmentVariable("PANTALLA_BINARY")}));

        const Messages untilReady = collectUntil(
            socket, [](const Messages& said) { return said.contains("READY=1"); }, 60s);
        QVERIFY2(untilReady.contains("READY=1"), qPrintable(player.output()));
        // The window is on screen, covering it, when the manager hears of it.
        QVERIFY(shownFullScreen(server));
        for (const QByteArray& message : untilReady) {
            QVERIFY2(message == "READY=1" || message == "WATCHDOG=1", message.constData());
        }

        // 3 s of running: six keep-alives on time, at least half of them on a busy machine,
        // and nothing else.
        Messages running = collectFor(socket, 3s);
        QVERIFY2(running.count("WATCHDOG=1") >= 3, qPrintable(QString::number(running.size())));
        QCOMPARE(running.count("WATCHDOG=1"), running.size());

        // Frozen for three intervals: a hung player says nothing, so systemd restarts it.
        player.signal(SIGSTOP);
        (void)collectFor(socket, 200ms);  // what was on its way before the stop
        QCOMPARE(collectFor(socket, 3 * kWatchdog), Messages());

        player.signal(SIGCONT);
        const Messages resumed = collectUntil(
            socket, [](const Messages& said) { return said.contains("WATCHDOG=1"); }, 10s);
        QVERIFY(resumed.contains("WATCHDOG=1"));
        QVERIFY(!resumed.contains("READY=1"));  // ready is said once
        QCOMPARE(player.process().state(), QProcess::Running);
        QVERIFY(player.stop(SIGTERM));
        QCOMPARE(player.process().exitCode(), 0);
    }

    // The player says nothing of a manager on its console, with or without one:
    // both starts print the same lines (the pairing poll's aside).
    void silentWithAndWithoutAManager() {
        XServer server(XServer::Kind::Xvfb, QSize(800, 600));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        LoopbackHttpServer service;
        NotifySocket socket;
        QVERIFY2(socket.failure().isEmpty(), qPrintable(socket.failure()));
        QList<QSet<QString>> consoles;
        for (const bool manager : {false, true}) {
            PlayerProcess player(server, service.url(u"/"_s));
            if (manager) {
                player.environment().insert(u"NOTIFY_SOCKET"_s, socket.path());
                player.environment().insert(u"WATCHDOG_USEC"_s, u"1000000"_s);
            }
            QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));
            QTRY_VERIFY_WITH_TIMEOUT(cornersPainted(server.grab()), 60'000);
            // Two keep-alive periods on screen, then a clean stop.
            const Messages said = collectFor(socket, 1s);
            QCOMPARE(said.isEmpty(), !manager);
            QVERIFY(player.stop(SIGTERM));
            QCOMPARE(player.process().exitCode(), 0);
            consoles.append(linesOtherThanPairing(player.output()));
            QTRY_VERIFY_WITH_TIMEOUT(!cornersPainted(server.grab()), 10'000);
        }
        QVERIFY(!consoles.at(0).isEmpty());
        QCOMPARE(consoles.at(1), consoles.at(0));
    }
};

QTEST_GUILESS_MAIN(ServiceWatchdogTest)
#include "test_service_watchdog.moc"

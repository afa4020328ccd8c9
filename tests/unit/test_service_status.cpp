/*
 * Checks what ServiceStatus tells a service manager over its notify socket: regular keep-alives
 * and one readiness message. A test sets the environment variables first, then builds the object,
 * then compares the messages that reached a real socket. Keep-alives run on a manual scheduler
 * that the test moves forward, while readiness needs a real window and the event loop. The tests
 * share one socket, so cleanup unsets the variables and empties it between rows.
 */
#include "app/service_status.h"
#include "platform/manual_scheduler.h"
#include "support/notify_socket.h"
#include "support/test_environment.h"

#include <QQuickWindow>
#include <QTest>

#include <unistd.h>
#include <atomic>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Messages = QList<QByteArray>;

// The variables systemd gives a service; an empty value leaves one unset.
void setManagerVariables(const QByteArray& socket, const QByteArray& watchdogUsec,
                         const QByteArray& watchdogPid) {
    // Each name decays to a const char pointer, so the three pairs have one type and can form a
    // braced list.
    for (const auto& [name, value] :
         {std::pair{"NOTIFY_SOCKET", socket}, std::pair{"WATCHDOG_USEC", watchdogUsec},
          std::pair{"WATCHDOG_PID", watchdogPid}}) {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
}

// The parentheses pick the fill constructor: a count of 3 gives three equal messages.
Messages keepAliveMessages(int count) {
    return Messages(count, "WATCHDOG=1");
}

}  // namespace

class ServiceStatusTest : public QObject {
    Q_OBJECT

private:
    NotifySocket m_socket;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_socket.failure().isEmpty(), qPrintable(m_socket.failure())); }
    // Runs after a failed row too, so messages left unread there do not count in the next one.
    void cleanup() {
        setManagerVariables({}, {}, {});
        (void)m_socket.take();
    }

    void keepAlives_data() {
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QByteArray>("watchdogUsec");
        QTest::addColumn<QByteArray>("watchdogPid");  // "self" for this process
        QTest::addColumn<int>("periodMs");            // 0: no keep-alives

        QTest::newRow("watched every 30 s") << true << "30000000"_ba
                                            << "self"_ba << 15'000;
        QTest::newRow("watched, no process named") << true << "30000000"_ba
                                                   << ""_ba << 15'000;
        QTest::newRow("watched every 3 s") << true << "3000000"_ba
                                           << "self"_ba << 1'500;
        // Half of 900 µs is 450 µs, less than the millisecond the test steps by; the period
        // expected is then 1 ms.
        QTest::newRow("under a millisecond") << true << "900"_ba
                                             << "self"_ba << 1;
        QTest::newRow("another process is watched") << true << "30000000"_ba
                                                    << "1"_ba << 0;
        QTest::newRow("manager without watchdog") << true << ""_ba
                                                  << ""_ba << 0;
        QTest::newRow("zero interval") << true << "0"_ba
                                       << "self"_ba << 0;
        QTest::newRow("no manager") << false << "30000000"_ba
                                    << "self"_ba << 0;
    }

    // Keep-alives at half the manager's interval, in virtual time, on a real socket;
    // none without a manager or a watchdog for this process, and never a word on the console.
    void keepAlives() {
        QFETCH(bool, manager);
        QFETCH(QByteArray, watchdogUsec);
        QFETCH(QByteArray, watchdogPid);
        QFETCH(int, periodMs);
        // The variables must be in place before ServiceStatus is built, as its timers are counted
        // right after construction.
        setManagerVariables(manager ? m_socket.path().toLocal8Bit() : QByteArray(), watchdogUsec,
                            watchdogPid == "self" ? QByteArray::number(::getpid()) : watchdogPid);
        ConsoleCapture console;
        ManualScheduler scheduler;
        // Held by pointer so that it can be destroyed mid-test while the scheduler lives on.
        auto status = std::make_unique<ServiceStatus>(scheduler);

        if (periodMs == 0) {
            QCOMPARE(scheduler.activeTimers(), 0);
            // Ten minutes would hold 40 periods of 15 s, so a stray keep-alive has ample time to
            // show.
            scheduler.advance(10min);
            QCOMPARE(m_socket.take(), Messages());
            QCOMPARE(console.lines(), QStringList());
            return;
        }
        const std::chrono::milliseconds period(periodMs);
        QCOMPARE(scheduler.activeTimers(), 1);
        // Silent until one millisecond short of the period, then one message on the last: 14 999
        // ms and 1 ms for the 30 s row.
        scheduler.advance(period - 1ms);
        QCOMPARE(m_socket.take(), Messages());
        scheduler.advance(1ms);
        QCOMPARE(m_socket.take(), keepAliveMessages(1));
        // One jump over three periods must give three messages, so the timer repeats and no tick
        // is merged.
        scheduler.advance(period * 3);
        QCOMPARE(m_socket.take(), keepAliveMessages(3));

        // They stop with their owner: the player that stops answering stops saying so.
        status.reset();
        QCOMPARE(scheduler.activeTimers(), 0);
        scheduler.advance(period * 4);
        QCOMPARE(m_socket.take(), Messages());
        QCOMPARE(console.lines(), QStringList());
    }

    void readyAfterTheFirstFrame_data() {
        QTest::addColumn<bool>("manager");
        QTest::newRow("manager") << true;
        QTest::newRow("no manager") << false;
    }

    // "Ready" follows the first frame on screen, is said once, and only to a manager.
    void readyAfterTheFirstFrame() {
        QFETCH(bool, manager);
        setManagerVariables(manager ? m_socket.path().toLocal8Bit() : QByteArray(), {}, {});
        ConsoleCapture console;
        ManualScheduler scheduler;
        ServiceStatus status(scheduler);
        QQuickWindow window;
        window.setColor(Qt::darkCyan);
        window.resize(64, 48);
        std::atomic<int> frames = 0;
        // Qt may emit frameSwapped on the render thread, and a direct connection runs the lambda
        // there, hence the atomic counter.
        connect(
            &window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
        status.readyAfterFirstFrame(&window);
        QCoreApplication::processEvents();
        QCOMPARE(m_socket.take(), Messages());  // no window shown, no frame: not ready

        window.show();
        Messages said;
        // Taking empties the socket, and the retrying comparison calls this many times, so the
        // messages are gathered; a second "READY=1" would lengthen the list and fail.
        const auto collect = [&] {
            said += m_socket.take();
            return said;
        };
        if (manager) {
            QTRY_COMPARE(collect(), Messages{"READY=1"});
            // Checked without waiting: by the time the message is read, a frame must already have
            // been counted.
            QVERIFY(frames >= 1);
        }
        // More frames say nothing more.
        QTRY_VERIFY(frames >= 1);
        const int shown = frames;
        window.setColor(Qt::darkMagenta);
        window.update();
        QTRY_VERIFY(frames > shown);
        // Lets whatever the later frame queued be delivered before the last look at the socket.
        QCoreApplication::processEvents();
        QCOMPARE(collect(), manager ? Messages{"READY=1"} : Messages());
        QCOMPARE(console.lines(), QStringList());
    }
};

QTEST_MAIN(ServiceStatusTest)
#include "test_service_status.moc"

/*
 * Tests timers and log output, mostly against a clock that moves only when told to.
 * ManualScheduler and VirtualTime are stepped with advance(), so callbacks run inside that call
 * and moments can be compared exactly, while tests using Scheduler::current() without VirtualTime
 * wait for real timers on the Qt event loop. The log tests write bursts into a DiagnosticLog, read
 * what came out through ConsoleCapture and advance the clock to let the queue drain. A timer lives
 * as long as its handle, so each test keeps the handle in a local variable.
 */
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "support/test_environment.h"

#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// All lines written to the log by these tests have the same priority, so differences in what is
// kept or delayed come from size and order alone.
LogLine said(const QString& text) {
    return LogLine{.text = text, .priority = LogPriority::warning};
}

}  // namespace

class TimeAndLogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneShotFiresOnceAtItsMoment() {
        ManualScheduler scheduler;
        // Declared before the timer whose callback refers to it, so it is destroyed after that
        // timer.
        QList<qint64> firedAt;
        auto timer = scheduler.oneShot(5s, [&] { firedAt.append(scheduler.now().count()); });
        scheduler.advance(4999ms);
        QVERIFY(firedAt.isEmpty());
        // The jump ends at 14999 ms, yet the callback must read 5000: the clock stands at a
        // timer's due moment while its callback runs, not at the end of the advance.
        scheduler.advance(10s);
        QCOMPARE(firedAt, QList<qint64>{5000});
        QCOMPARE(scheduler.activeTimers(), 0);
    }

    void periodicFiresEveryPeriodWithinOneAdvance() {
        ManualScheduler scheduler;
        QList<qint64> firedAt;
        auto timer = scheduler.periodic(6s, [&] { firedAt.append(scheduler.now().count()); });
        scheduler.advance(20s);
        QCOMPARE(firedAt, (QList<qint64>{6000, 12000, 18000}));
        // The next firing would be at 24 s; the clock still moves on from the last one at 18 s to
        // the full 20 s.
        QCOMPARE(scheduler.now(), 20000ms);
    }

    void destroyingTheHandleCancels() {
        ManualScheduler scheduler;
        int fired = 0;
        auto timer = scheduler.periodic(1s, [&] { ++fired; });
        scheduler.advance(2s);
        timer.reset();
        scheduler.advance(5s);
        QCOMPARE(fired, 2);
        QCOMPARE(scheduler.activeTimers(), 0);
    }

    // Timers fire in time order across timers, and one may cancel or start another.
    void callbacksMayRearrangeTimers() {
        ManualScheduler scheduler;
        QStringList events;
        TimerHandle late = scheduler.oneShot(3s, [&] { events.append(u"late"_s); });
        // The handle lives outside the callback that fills it; as a local of the lambda it would
        // be destroyed on return and cancel the new timer.
        TimerHandle chained;
        TimerHandle early = scheduler.oneShot(1s, [&] {
            events.append(u"early"_s);
            late.reset();
            chained = scheduler.oneShot(1s, [&] { events.append(u"chained"_s); });
        });
        TimerHandle self;
        self = scheduler.periodic(1500ms, [&] {
            events.append(u"self"_s);
            self.reset();  // a timer may cancel itself from its own callback
        });
        scheduler.advance(10s);
        // "early" fires at 1000 ms, cancels "late" and sets "chained" for 2000 ms; "self" comes
        // between them at 1500 ms and, having cancelled itself, does not return at 3000 ms.
        QCOMPARE(events, (QStringList{u"early"_s, u"self"_s, u"chained"_s}));
    }

    // Production timers run on the Qt event loop.
    // A restarted timer waits its whole delay again from the restart; one that
    // fired fires once more; a restart during its own callback counts.
    void restartStartsTheWaitAgain() {
        ManualScheduler scheduler;
        QList<qint64> firedAt;
        TimerHandle timer;
        timer = scheduler.oneShot(5s, [&] {
            firedAt.append(scheduler.now().count());
            if (firedAt.size() == 2) {
                timer->restart();
            }
        });
        scheduler.advance(4s);
        // Restarted at 4000 ms, the timer is due at 9000 instead of 5000, so nothing has fired by
        // 8000.
        timer->restart();
        scheduler.advance(4s);
        QVERIFY(firedAt.isEmpty());
        scheduler.advance(1s);
        QCOMPARE(firedAt, QList<qint64>({9000}));
        timer->restart();
        scheduler.advance(20s);
        // The restart at 9000 gives 14000; that second firing restarts the timer from its
        // callback, giving 19000. The third does not, so no timer is left active.
        QCOMPARE(firedAt, QList<qint64>({9000, 14000, 19000}));
        QCOMPARE(scheduler.activeTimers(), 0);

        int qtFired = 0;
        auto qtTimer = Scheduler::current().oneShot(10ms, [&] { ++qtFired; });
        QTRY_COMPARE(qtFired, 1);
        qtTimer->restart();
        QTRY_COMPARE(qtFired, 2);
    }

    void qtTimersFireAndCancel() {
        int fired = 0;
        int cancelledFired = 0;
        auto oneShot = Scheduler::current().oneShot(10ms, [&] { ++fired; });
        auto cancelled = Scheduler::current().oneShot(10ms, [&] { ++cancelledFired; });
        cancelled.reset();
        int ticks = 0;
        // Declared before it is assigned, since the callback names the handle it has to reset.
        TimerHandle periodic;
        periodic = Scheduler::current().periodic(5ms, [&] {
            if (++ticks == 3) {
                periodic.reset();
            }
        });
        QTRY_COMPARE(fired, 1);
        QTRY_COMPARE(ticks, 3);
        // A later timer gives a wrongly armed one the time to fire.
        bool later = false;
        auto laterTimer = Scheduler::current().oneShot(40ms, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(ticks, 3);
        QCOMPARE(fired, 1);
        QCOMPARE(cancelledFired, 0);
    }

    void consoleLinesGoOutAtOnceAndInOrder() {
        ConsoleCapture console;
        // Without noquote() the stream would put quotation marks around a QString.
        qCInfo(lcConsole).nospace().noquote() << u"primera"_s;
        qCInfo(lcConsole).nospace().noquote() << u"segunda"_s;
        QCOMPARE(console.lines(), (QStringList{u"primera"_s, u"segunda"_s}));
    }

    // A burst larger than a second's budget is spread over seconds; nothing is lost.
    void diagnosticLogLimitsItsRateAndLosesNothing() {
        VirtualTime time;
        ConsoleCapture console;
        DiagnosticLog log;
        const QString line(100, u'x');
        const int burst = 400;  // about 40 KB, some four seconds' budget
        // Virtual time stands still during the loop, so what exceeds the first budget has to wait
        // in the queue.
        for (int i = 0; i < burst; ++i) {
            log.write(said(line + QString::number(i)));
        }
        const qsizetype firstSecond = console.lines().size();
        QVERIFY(firstSecond > 0);
        // Each line has at least 101 characters, so counting 100 bytes a line is a lower estimate
        // of what went out.
        QVERIFY(firstSecond * 100 <= DiagnosticLog::kBytesPerSecond);
        time.advance(1s);
        QVERIFY(console.lines().size() > firstSecond);
        QVERIFY(console.lines().size() < burst);
        time.advance(10s);
        QCOMPARE(console.lines().size(), burst);
        QCOMPARE(console.lines().first(), line + u'0');
        QCOMPARE(console.lines().last(), line + QString::number(burst - 1));
        QCOMPARE(log.pendingLines(), 0);
    }

    // A burst far beyond the queue's bound leaves the queue at its bound: the
    // lines past it are dropped, and after the kept ones one line tells how many.
    // The count then starts again.
    void diagnosticLogDropsPastItsBoundAndSaysHowMany() {
        VirtualTime time;
        ConsoleCapture console;
        DiagnosticLog log;
        const QString line(100, u'z');
        // Ten times as many 100-byte lines as the queue can hold, whatever its bound is set to.
        const auto burst = static_cast<int>(10 * DiagnosticLog::kQueueBytes / 100);
        for (int i = 0; i < burst; ++i) {
            log.write(said(line + QString::number(i)));
            QVERIFY(log.pendingBytes() <= DiagnosticLog::kQueueBytes);
        }
        // The queue may stop short of its bound by a line that no longer fits, hence the slack of
        // two lines.
        QVERIFY(log.pendingBytes() > DiagnosticLog::kQueueBytes - 2 * 106);
        // Lines kept are those already written plus those still queued; this must be counted
        // before time advances and the queue drains.
        const qsizetype kept = console.lines().size() + log.pendingLines();
        QVERIFY(kept < burst / 5);
        time.advance(60s);
        QCOMPARE(log.pendingLines(), 0);
        QCOMPARE(console.lines().size(), kept + 1);
        // The last kept line carries number kept - 1, so the kept lines are the oldest of the
        // burst and the newer ones were dropped.
        QCOMPARE(console.lines().at(kept - 1), line + QString::number(kept - 1));
        QCOMPARE(console.lines().at(kept),
                 u"pantalla: se omitieron %1 líneas del registro"_s.arg(burst - kept));
        log.write(said(u"después"_s));
        time.advance(1s);
        // Just one more line than before: the new text, with no second notice about dropped lines.
        QCOMPARE(console.lines().size(), kept + 2);
        QCOMPARE(console.lines().last(), u"después"_s);
    }

    void diagnosticLogFlushWritesEverythingQueued() {
        VirtualTime time;
        ConsoleCapture console;
        DiagnosticLog log;
        for (int i = 0; i < 300; ++i) {
            log.write(said(QString(100, u'y')));
        }
        QVERIFY(log.pendingLines() > 0);
        // No time has passed since the burst, so flush() has to write the remainder without
        // waiting for further budget.
        log.flush();
        QCOMPARE(console.lines().size(), 300);
        QCOMPARE(log.pendingLines(), 0);
    }
};

// Provides a QCoreApplication, whose event loop the real timers need, without requiring a display.
QTEST_GUILESS_MAIN(TimeAndLogsTest)
#include "test_time_and_logs.moc"

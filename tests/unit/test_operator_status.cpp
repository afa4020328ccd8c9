// The operator's figures as the status file and the metrics file write them,
// and what a monitoring check makes of a status.
#include "app/metrics_text.h"
#include "app/status_document.h"
#include "support/prometheus_text.h"

#include <QTest>

// Lets the figures be a column type in the data tables. It has to stand outside any namespace and
// before the first use as a column.
Q_DECLARE_METATYPE(pantalla::PlayerFigures)

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A fixed moment, 12:00 at one hour ahead of UTC, so ages come out the same on each run.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 3600);

// A healthy player, from which the tests change one or two fields at a time. The failure an hour
// ago is only history: errorReason stays unset, so it does not count against the player.
PlayerFigures playing() {
    PlayerFigures figures;
    figures.state = ScreenState::Playing;
    figures.displayId = u"lobby"_s;
    figures.lastLoadAt = kNow.addSecs(-30);
    figures.documentHash = u"ab12"_s;
    figures.lastFailureAt = kNow.addSecs(-3600);
    figures.lastFailureReason = u"Exception: Error al cargar display"_s;
    figures.cachedFiles = 3;
    figures.cachedBytes = 123456;
    figures.renderer = u"software"_s;
    figures.version = u"0.1.0"_s;
    figures.startedAt = kNow.addSecs(-7200);
    figures.processId = 4242;
    figures.updatedAt = kNow.addSecs(-1);
    figures.loads = 120;
    figures.loadFailures = 1;
    figures.mediaDownloads = 3;
    figures.mediaDownloadBytes = 123456;
    figures.videoFailures = 2;
    figures.elementsShown = 900;
    return figures;
}

}  // namespace

// Checks the operator's figures in three forms: the verdict of the health check, the status JSON
// and the metrics text. The strict reader used for the metrics is tested here too.
class OperatorStatusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theCheckSaysHowTheScreenIs_data() {
        QTest::addColumn<PlayerFigures>("figures");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("playing, loaded 30 s ago") << playing() << true << 0;
        PlayerFigures stale = playing();
        // One second past the 300 s limit that the test passes to the check.
        stale.lastLoadAt = kNow.addSecs(-301);
        QTest::newRow("playing, no load for 5 min") << stale << true << 1;
        PlayerFigures failing = playing();
        failing.errorReason = u"Exception: Error al cargar display"_s;
        QTest::newRow("playing, the latest load failed") << failing << true << 1;
        PlayerFigures neverLoaded = playing();
        // With no load time there is no age to compare, and the check must answer with a warning
        // rather than treat the load as recent.
        neverLoaded.lastLoadAt.reset();
        QTest::newRow("playing a kept display, never loaded") << neverLoaded << true << 1;
        // Outside Playing the code is 2 even though the last load is only 30 s old: the state
        // outweighs the other figures.
        for (const ScreenState state : {ScreenState::Pairing, ScreenState::Loading,
                                        ScreenState::Error, ScreenState::Stopped}) {
            PlayerFigures other = playing();
            other.state = state;
            QTest::addRow("%s", qPrintable(stateName(state))) << other << true << 2;
        }
        // The figures are the healthy ones; only the missing process turns 0 into 2.
        QTest::newRow("its process gone") << playing() << false << 2;
        PlayerFigures unkept = playing();
        // A status written 1 s ago is current, one of 91 s is not, even if the process is there
        // and the state says Playing.
        unkept.updatedAt = kNow.addSecs(-91);
        QTest::newRow("its status no longer kept") << unkept << true << 2;
    }

    void theCheckSaysHowTheScreenIs() {
        QFETCH(PlayerFigures, figures);
        QFETCH(bool, running);
        QFETCH(int, exitCode);
        // The present time and the process's existence are passed in, so no row depends on the
        // clock or on a real process 4242. Code 0 means healthy, 1 a display that may be out of
        // date, 2 a screen not known to be playing.
        const Health health = healthOf(figures, kNow, 300s, running);
        QCOMPARE(health.exitCode, exitCode);
        QVERIFY(!health.summary.isEmpty());
    }

    // The status file reads back as it was written; anything else is no status.
    void theStatusFileReadsBack() {
        PlayerFigures figures = playing();
        figures.state = ScreenState::Pairing;
        figures.pairingAddress = u"https://example.org/device/lobby/new"_s;
        const QByteArray text = statusJson(figures);
        const std::optional<PlayerFigures> read = figuresFromStatus(text);
        QVERIFY(read);
        // Writing the read figures again compares all the written fields at once. A field the
        // writer left out would go unnoticed, so two are also compared with the originals below.
        QCOMPARE(statusJson(*read), text);
        QCOMPARE(read->lastLoadAt, figures.lastLoadAt);
        QCOMPARE(read->processId, 4242);
        QVERIFY(describe(*read, kNow).contains(u"enlazando"_s));
        // In turn: nothing at all, a state that does not exist, JSON that is not an object, and a
        // file cut off halfway.
        for (const QByteArray& bad : {QByteArray(), QByteArray("{\"state\":\"dancing\"}"),
                                      QByteArray("[1,2]"), text.left(text.size() / 2)}) {
            QVERIFY(!figuresFromStatus(bad));
        }
    }

    // The metrics parse as the textfile collector reads them, with the figures' values.
    void theMetricsAreWellFormedPrometheusText() {
        PlayerFigures figures = playing();
        // A quote, a backslash and a line feed are the three characters that a label value must
        // escape.
        figures.displayId = u"a \"quoted\\ name\nwith a line"_s;
        const PrometheusText metrics = PrometheusText::parse(metricsText(figures));
        QVERIFY2(metrics.failure.isEmpty(), qPrintable(metrics.failure));
        QCOMPARE(metrics.samples.value(u"pantalla_up"_s), 1.0);
        // Each state has its own sample, 1 for the current one and 0 for another, so a query can
        // pick a state by its label.
        QCOMPARE(metrics.samples.value(u"pantalla_state{state=\"playing\"}"_s), 1.0);
        QCOMPARE(metrics.samples.value(u"pantalla_state{state=\"pairing\"}"_s), 0.0);
        QCOMPARE(metrics.samples.value(u"pantalla_last_successful_load_timestamp_seconds"_s),
                 static_cast<double>(figures.lastLoadAt->toSecsSinceEpoch()));
        QCOMPARE(metrics.samples.value(u"pantalla_elements_shown_total"_s), 900.0);
        QCOMPARE(metrics.samples.value(u"pantalla_video_failures_total"_s), 2.0);
        QCOMPARE(metrics.samples.value(u"pantalla_cache_bytes"_s), 123456.0);
        QCOMPARE(metrics.types.value(u"pantalla_loads_total"_s), u"counter"_s);
        QCOMPARE(metrics.types.value(u"pantalla_cache_bytes"_s), u"gauge"_s);
        // The reader's keys keep the labels escaped, so the line feed appears here as a backslash
        // and an "n", not as a real line break.
        QVERIFY(metrics.samples.contains(
            u"pantalla_info{version=\"0.1.0\",renderer=\"software\",display_id=\"a \\\"quoted\\\\ name\\nwith a line\"}"_s));
        // Goes through the types found in the text, so a counter added later is held to the naming
        // rule too.
        for (const QString& name : metrics.types.keys()) {
            if (metrics.types.value(name) == u"counter"_s) {
                QVERIFY2(name.endsWith(u"_total"_s), qPrintable(name));
            }
        }
        // The last file of a player that stops.
        const PrometheusText stopped = PrometheusText::parse(metricsText(figures, false));
        // The figures still say Playing; the false argument alone makes the text report the player
        // as down and stopped.
        QCOMPARE(stopped.samples.value(u"pantalla_up"_s), 0.0);
        QCOMPARE(stopped.samples.value(u"pantalla_state{state=\"stopped\"}"_s), 1.0);
    }

    // The test's reader is strict: it is what says the player's text is well formed.
    void theReaderRefusesWhatTheCollectorRefuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no TYPE") << QByteArray("a_total 1\n");
        // The second TYPE line repeats the first word for word; coming after a sample of that
        // metric is enough to be refused.
        QTest::newRow("TYPE after its samples")
            << QByteArray("# TYPE a gauge\na 1\n# TYPE a gauge\n");
        QTest::newRow("a value that is no number") << QByteArray("# TYPE a gauge\na one\n");
        QTest::newRow("an unquoted label") << QByteArray("# TYPE a gauge\na{b=c} 1\n");
        QTest::newRow("a bad escape") << QByteArray("# TYPE a gauge\na{b=\"\\x\"} 1\n");
        // Apart from the missing line feed this text is valid, so nothing else can cause the
        // refusal.
        QTest::newRow("no line feed at the end") << QByteArray("# TYPE a gauge\na 1");
        QTest::newRow("a sample twice") << QByteArray("# TYPE a gauge\na 1\na 2\n");
    }

    void theReaderRefusesWhatTheCollectorRefuses() {
        QFETCH(QByteArray, text);
        // Any reason will do, since only the refusal matters; an empty failure would mean the text
        // was accepted.
        QVERIFY(!PrometheusText::parse(text).failure.isEmpty());
    }
};

QTEST_MAIN(OperatorStatusTest)
#include "test_operator_status.moc"

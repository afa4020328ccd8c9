#include "support/process_run.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// Starts the player with `variable` set to `value`; it is expected to stop by itself.
ProcessRun startPlayer(const QString& variable, const QString& value) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PANTALLA_WINDOW"_s, u"320x200"_s);
    environment.insert(variable, value);
    return runProcess(qEnvironmentVariable("PANTALLA_BINARY"), {}, {}, environment);
}

}  // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badSettingStopsTheStart_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain http elsewhere") << u"PANTALLA_CONTENT_SERVICE_URL"_s << u"http://example.com/device/"_s;
        QTest::newRow("wrong ending") << u"PANTALLA_PAIRING_BASE_URL"_s << u"https://example.com/pair/"_s;
        QTest::newRow("media without slash") << u"PANTALLA_MEDIA_BASE_URL"_s << u"https://example.com/m"_s;
        QTest::newRow("window") << u"PANTALLA_WINDOW"_s << u"wide"_s;
    }

    // One line naming the variable, exit code 2, and no window: the player stops
    // before it even starts its user interface.
    void badSettingStopsTheStart() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        const ProcessRun run = startPlayer(variable, value);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.contains(variable.toUtf8() + "=\"" + value.toUtf8() + "\": "), run.err.constData());
    }

    void missingVideoBackendIsAnErrorNotice() {
        const ProcessRun run = startPlayer(u"QT_MEDIA_BACKEND"_s, u"no-such-backend"_s);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("no se pudo cargar el motor de vídeo (no-such-backend)"), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "test_start_up.moc"

/*
 * Runs the real player binary with chosen environment variables and checks how its start ends,
 * what it prints and on which stream. Cases where the player must stop by itself go through
 * startPlayer, which returns the exit code and both outputs of the finished run. The renderer test
 * expects a player that keeps running, so it drives its own QProcess, polls the output and kills
 * the player. The binary's path comes from PANTALLA_BINARY, which must be set for every test here.
 */
#include "support/process_run.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// Starts the player with `variable` set to `value`; it is expected to stop by itself.
ProcessRun startPlayer(const QString& variable, const QString& value) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PANTALLA_WINDOW"_s, u"320x200"_s);
    // Inserted after the default window size so that a case testing PANTALLA_WINDOW itself
    // replaces 320x200 with its own value.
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
        QTest::newRow("plain http elsewhere")
            << u"PANTALLA_CONTENT_SERVICE_URL"_s << u"http://example.com/device/"_s;
        QTest::newRow("wrong ending")
            << u"PANTALLA_PAIRING_BASE_URL"_s << u"https://example.com/pair/"_s;
        QTest::newRow("media without slash")
            << u"PANTALLA_MEDIA_BASE_URL"_s << u"https://example.com/m"_s;
        QTest::newRow("window") << u"PANTALLA_WINDOW"_s << u"wide"_s;
        QTest::newRow("renderer") << u"PANTALLA_RENDERER"_s << u"vulkan"_s;
        QTest::newRow("renderer in capitals") << u"PANTALLA_RENDERER"_s << u"Software"_s;
    }

    // One line naming the variable, exit code 2, and no window: the player stops
    // before it even starts its user interface.
    void badSettingStopsTheStart() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        const ProcessRun run = startPlayer(variable, value);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        // One newline means exactly one complete line: a second message, or one left without its
        // line end, fails here.
        QCOMPARE(run.err.count('\n'), 1);
        // The line must quote the setting as given, for example PANTALLA_WINDOW="wide": followed
        // by a reason, whose wording is left open.
        QVERIFY2(run.err.contains(variable.toUtf8() + "=\"" + value.toUtf8() + "\": "),
                 run.err.constData());
    }

    void theRendererChoiceIsOneLineAtStart_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        // No GPU here: no graphics device at all, else OpenGL is Mesa's llvmpipe,
        // or none without a display.
        const bool device =
            !QDir(u"/dev/dri"_s).entryList({u"renderD*"_s}, QDir::System | QDir::Files).isEmpty();
        // Compared as a prefix, so the llvmpipe text leaves its parenthesis open for whatever
        // detail follows the name.
        const QString automatic =
            !device ? u"Renderizador: software (no hay dispositivo gráfico)"_s
            : qEnvironmentVariableIsEmpty("DISPLAY")
                ? u"Renderizador: software (OpenGL no se puede usar)"_s
                : u"Renderizador: software (OpenGL dibuja por software: llvmpipe"_s;
        // A null string, unlike an empty one, stands for a variable that is not set at all; the
        // test tells them apart with isNull.
        QTest::newRow("unset") << QString() << automatic;
        QTest::newRow("auto") << u"auto"_s << automatic;
        QTest::newRow("gpu") << u"gpu"_s << u"Renderizador: GPU (PANTALLA_RENDERER=gpu)"_s;
        QTest::newRow("software") << u"software"_s
                                  << u"Renderizador: software (PANTALLA_RENDERER=software)"_s;
    }

    // The player keeps running; it is stopped once the line is out.
    void theRendererChoiceIsOneLineAtStart() {
        QFETCH(QString, value);
        QFETCH(QString, line);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PANTALLA_WINDOW"_s, u"320x200"_s);
        environment.insert(u"PANTALLA_CONTENT_SERVICE_URL"_s, u"http://127.0.0.1:9/device/"_s);
        // Configuration and cache go to a temporary folder, so the run neither reads nor changes
        // those of the user running the test.
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        }
        // A value inherited from the test's own environment would otherwise decide the "unset"
        // case.
        environment.remove(u"PANTALLA_RENDERER"_s);
        if (!value.isNull()) {
            environment.insert(u"PANTALLA_RENDERER"_s, value);
        }
        QProcess player;
        player.setProcessEnvironment(environment);
        player.start(qEnvironmentVariable("PANTALLA_BINARY"), {});
        QByteArray out;
        // Each read drains the process's buffer, so the output is gathered in `out` and split anew
        // on every call; polling repeatedly loses nothing.
        const auto lines = [&] {
            out += player.readAllStandardOutput();
            return QString::fromUtf8(out).split(u'\n').filter(u"Renderizador"_s);
        };
        // An early exit also ends the wait, so a player that fails to start is reported by the
        // next check with its error output instead of after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!lines().isEmpty() || player.state() == QProcess::NotRunning,
                                 30'000);
        QVERIFY2(player.state() == QProcess::Running, player.readAllStandardError().constData());
        player.kill();
        player.waitForFinished();
        // Read again after the end, so a second renderer line printed since the last poll is
        // counted too.
        const QStringList said = lines();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(line), qPrintable(said.first()));
    }

    // Unlike a bad setting, this ends with exit code 1 and its notice is looked for on standard
    // output, naming the backend asked for.
    void missingVideoBackendIsAnErrorNotice() {
        const ProcessRun run = startPlayer(u"QT_MEDIA_BACKEND"_s, u"no-such-backend"_s);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("no se pudo cargar el motor de vídeo (no-such-backend)"),
                 run.out.constData());
    }
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "test_start_up.moc"

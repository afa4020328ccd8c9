// pantalla-status: what the player on this computer shows, for its operator
// and for the monitoring that watches it.
//
//   pantalla-status [--stale-after SECONDS]
//       the status for a person; exit 0 playing with a load that succeeded
//       within SECONDS (300), 1 degraded (that load is older, or the latest
//       load failed, while the screen plays on), 2 nothing plays
//   pantalla-status --plays [--since YYYY-MM-DD] [--csv]
//       the play records summed per medium: plays, seconds shown, failures
//   pantalla-status --screenshot OUT.png
//       a picture of the player's window as drawn (- for standard output)
//
// Exit 2 also for a wrong command line; --plays and --screenshot exit 0 when
// done and 1 when the records or the player could not be read.

#include "app/my_app.h"
#include "app/status_document.h"
#include "platform/process_check.h"
#include "platform/wall_clock.h"
#include "play_summary.h"
#include "screenshot_request.h"
#include "services/play_records.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

using namespace pantalla;

// These serve the other modes and usage errors. In showStatus, 1 and 2 mean degraded and nothing
// playing instead, and come from the health found there.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Flushing at once keeps the order of the texts when standard output and standard error go to the
// same place, as with the table and the notice after it in showPlays.
void say(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Judges the player from the status file in its operator folder. A file that cannot be opened or
// understood counts as nothing playing and exits 2, with the reason on standard output, where the
// normal status goes too.
int showStatus(std::chrono::seconds staleAfter) {
    const QString path = MyApp::operatorFolder() + QStringLiteral("/status.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(stdout,
            QStringLiteral("CRÍTICO: el reproductor no está en marcha (no hay %1)\n").arg(path));
        return 2;
    }
    // Reads 1 MiB at most, so a huge file cannot fill the memory.
    const std::optional<PlayerFigures> figures = figuresFromStatus(file.read(qint64{1024} * 1024));
    if (!figures) {
        say(stdout, QStringLiteral("CRÍTICO: %1 no es un estado del reproductor\n").arg(path));
        return 2;
    }
    // One reading of the clock serves both the verdict and the description, so the two cannot
    // disagree about how old a load is.
    const QDateTime now = WallClock::now();
    // The file can outlast the player that wrote it, so the recorded process is looked up as well.
    const Health health = healthOf(*figures, now, staleAfter, processRuns(figures->processId));
    // Indexed by the exit code, which must stay from 0 to 2. A new level in healthOf needs its
    // word here too.
    static const char* const kLevels[] = {"OK", "AVISO", "CRÍTICO"};
    say(stdout, QStringLiteral("%1: %2\n\n")
                    .arg(QString::fromUtf8(kLevels[health.exitCode]), health.summary));
    say(stdout, describe(*figures, now));
    return health.exitCode;
}

// Sums the play records, handed over one turn at a time, and prints them as a table or as CSV.
// Without --since the date stays empty and no first day is passed on.
int showPlays(const QCommandLineParser& options) {
    std::optional<QDate> since;
    if (options.isSet(QStringLiteral("since"))) {
        since = QDate::fromString(options.value(QStringLiteral("since")), Qt::ISODate);
        // A date that cannot be read still fills the optional, so it is the date itself that is
        // tested. "2023-02-30" is refused.
        if (!since->isValid()) {
            say(stderr, QStringLiteral("pantalla-status: --since espera una fecha AAAA-MM-DD\n"));
            return kUsage;
        }
    }
    const QString folder = PlayRecords::defaultFolder();
    status::MediumSums summed;
    const int skippedLines =
        PlayRecords::forEach(folder, since, [&summed](ShownTurn&& turn) { summed.add(turn); });
    const auto sums = summed.sums();
    say(stdout,
        QString::fromUtf8(options.isSet(QStringLiteral("csv")) ? status::summaryCsv(sums)
                                                               : status::summaryTable(sums)));
    // The notice goes to standard error so that it never mixes with the CSV rows on standard
    // output. Skipped lines do not change the exit code.
    if (skippedLines > 0) {
        say(stderr, QStringLiteral("pantalla-status: %1 líneas de %2 no son registros (cortadas o "
                                   "dañadas) y no se cuentan\n")
                        .arg(skippedLines)
                        .arg(folder));
    }
    return kDone;
}

// Asks the running player for its picture through the socket in its operator folder. The answer
// holds either a text saying why there is none or the bytes of the picture, which are written as
// they came.
int takeScreenshot(const QString& out) {
    const auto answer =
        status::requestScreenshot(MyApp::operatorFolder() + QStringLiteral("/screen.socket"));
    if (const auto* failure = std::get_if<QString>(&answer)) {
        say(stderr, QStringLiteral("pantalla-status: %1\n").arg(*failure));
        return kFailed;
    }
    const QByteArray& picture = std::get<QByteArray>(answer);
    // Here the picture is all that may reach standard output, since any other text would damage
    // it. A short write counts as failed.
    if (out == u'-') {
        QFile standardOutput;
        return standardOutput.open(stdout, QIODevice::WriteOnly) &&
                       standardOutput.write(picture) == picture.size()
                   ? kDone
                   : kFailed;
    }
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failure at
    // any step leaves an earlier picture at that path as it was. The three steps must run in this
    // order, and the first to fail skips the rest.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() ||
        !file.commit()) {
        say(stderr, QStringLiteral("pantalla-status: no se pudo escribir %1: %2\n")
                        .arg(out, file.errorString()));
        return kUsage;
    }
    return kDone;
}

int run(int argc, char* argv[]) {
    // Must exist before the arguments are read from QCoreApplication below.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pantalla-status"));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Lo que muestra el reproductor de este equipo, para quien lo atiende."));
    options.addHelpOption();
    // The default "300" of --stale-after lets its value be read further down without asking
    // whether it was given.
    options.addOptions({
        {QStringLiteral("stale-after"),
         QStringLiteral("Segundos sin carga correcta tras los que la pantalla está degradada "
                        "(300)."),
         QStringLiteral("segundos"), QStringLiteral("300")},
        {QStringLiteral("plays"), QStringLiteral("Suma el registro de reproducción por medio.")},
        {QStringLiteral("since"), QStringLiteral("Con --plays: desde ese día."),
         QStringLiteral("AAAA-MM-DD")},
        {QStringLiteral("csv"), QStringLiteral("Con --plays: en CSV.")},
        {QStringLiteral("screenshot"),
         QStringLiteral("Escribe una captura de la ventana del reproductor."),
         QStringLiteral("SALIDA.png")},
    });
    if (!options.parse(QCoreApplication::arguments())) {
        say(stderr, QStringLiteral("pantalla-status: %1\n").arg(options.errorText()));
        return kUsage;
    }
    // parse does not act on --help by itself, so it is answered here, before the combinations are
    // checked. An unknown option beside it is still refused first.
    if (options.isSet(QStringLiteral("help"))) {
        say(stdout, options.helpText());
        return kDone;
    }
    const bool plays = options.isSet(QStringLiteral("plays"));
    const bool screenshot = options.isSet(QStringLiteral("screenshot"));
    // Refuses stray arguments, --plays together with --screenshot, and --since or --csv without
    // --plays. With "--csv" alone, for instance, the help goes to standard error and the exit code
    // is 2.
    if (!options.positionalArguments().isEmpty() || (plays && screenshot) ||
        (!plays &&
         (options.isSet(QStringLiteral("since")) || options.isSet(QStringLiteral("csv"))))) {
        say(stderr, options.helpText());
        return kUsage;
    }
    if (plays) {
        return showPlays(options);
    }
    if (screenshot) {
        return takeScreenshot(options.value(QStringLiteral("screenshot")));
    }
    bool isNumber = false;
    // Text such as "5m" or a number too large for an int clears isNumber. Zero and negative
    // numbers are refused by the second test.
    const int staleAfter = options.value(QStringLiteral("stale-after")).toInt(&isNumber);
    if (!isNumber || staleAfter < 1) {
        say(stderr, QStringLiteral("pantalla-status: --stale-after espera segundos, 1 o más\n"));
        return kUsage;
    }
    return showStatus(std::chrono::seconds(staleAfter));
}

}  // namespace

// Catches whatever run throws, so the program ends with exit code 2 and a line on standard error
// instead of being aborted. The messages use plain C output, which needs no QString that could
// throw again.
int main(int argc, char* argv[]) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pantalla-status: %s\n", error.what());
    } catch (...) {
        std::fputs("pantalla-status: unexpected failure\n", stderr);
    }
    return kUsage;
}

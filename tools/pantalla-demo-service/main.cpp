// pantalla-demo-service: a content service, media store and pairing page on
// 127.0.0.1 for trying the player without a real service. `./dev run` starts it.
//
//   pantalla-demo-service [--port N] [--no-auto-pair] [--auto-pair-after S]
//                         [--vertical] [--cache DIR] [--remember FILE]
//                         [--vary-every S]
//
// When it is ready it writes "pantalla-demo-service: listening on
// http://127.0.0.1:PORT/" to standard output, then one line per request.

#include "demo_service.h"
#include "media_library.h"
#include "pairing_register.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kDefaultPort = 8600;
constexpr int kDefaultAutoPairSeconds = 10;

struct Options {
    quint16 port = kDefaultPort;
    // Empty means that screens pair only through their page.
    std::optional<std::chrono::milliseconds> autoPairDelay;
    pantalla::demo::Orientation orientation = pantalla::demo::Orientation::horizontal;
    QString cacheFolder;
    // Empty means that pairings are not kept in a file.
    QString rememberFile;
    std::optional<std::chrono::milliseconds> varyEvery;
};

// Gives nothing, after a line on standard error, when a value is out of range or a stray argument
// is present.
std::optional<Options> parse(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Demo content service, media store and pairing page for Pantalla."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"Port on 127.0.0.1 (0 picks a free one)."_s, u"N"_s,
                                  QString::number(kDefaultPort));
    const QCommandLineOption noAutoPair(u"no-auto-pair"_s,
                                        u"Pair screens only through their pairing page."_s);
    const QCommandLineOption autoPairAfter(
        u"auto-pair-after"_s, u"Seconds after its first request that a screen pairs by itself."_s,
        u"S"_s, QString::number(kDefaultAutoPairSeconds));
    const QCommandLineOption vertical(u"vertical"_s,
                                      u"Serve the template for a screen on its side."_s);
    // The default folder contains the application's name, so main() must set that name before it
    // calls parse().
    const QCommandLineOption cache(u"cache"_s, u"Folder that keeps the encoded demo video."_s,
                                   u"DIR"_s,
                                   QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const QCommandLineOption remember(
        u"remember"_s, u"File that keeps the paired screens across restarts."_s, u"FILE"_s);
    const QCommandLineOption varyEvery(
        u"vary-every"_s,
        u"Seconds between changes of the document: it cycles through the sample, a shorter one, "
        "one with a section more and the one for the other orientation."_s,
        u"S"_s);
    parser.addOptions({port, noAutoPair, autoPairAfter, vertical, cache, remember, varyEvery});
    // Ends the program by itself on --help, an unknown option or a missing value; the code below
    // only has to judge the values.
    parser.process(application);

    Options options;
    bool portOk = false;
    const uint portValue = parser.value(port).toUInt(&portOk);
    bool delayOk = false;
    const int delaySeconds = parser.value(autoPairAfter).toInt(&delayOk);
    // Starts as true because this option has no default: when it is absent there is no text to
    // convert and nothing to reject.
    bool varyOk = true;
    int varySeconds = 0;
    if (parser.isSet(varyEvery)) {
        varySeconds = parser.value(varyEvery).toInt(&varyOk);
        varyOk = varyOk && varySeconds > 0;
    }
    // The port is checked while still a wide integer, since a cast would turn 65536 into 0, the
    // request for a free port. A delay of 0 is accepted, but a varying period must be at least 1.
    if (!portOk || portValue > 65535 || !delayOk || delaySeconds < 0 || !varyOk ||
        !parser.positionalArguments().isEmpty()) {
        std::fputs("pantalla-demo-service: bad arguments (see --help)\n", stderr);
        return std::nullopt;
    }
    options.port = static_cast<quint16>(portValue);
    // --no-auto-pair wins when both pairing options are given, though the delay must still be a
    // valid number.
    if (!parser.isSet(noAutoPair)) {
        // Seconds convert to milliseconds on assignment: the default 10 becomes 10,000.
        options.autoPairDelay = std::chrono::seconds(delaySeconds);
    }
    if (parser.isSet(vertical)) {
        options.orientation = pantalla::demo::Orientation::vertical;
    }
    options.cacheFolder = parser.value(cache);
    options.rememberFile = parser.value(remember);
    if (parser.isSet(varyEvery)) {
        options.varyEvery = std::chrono::seconds(varySeconds);
    }
    return options;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Pictures are drawn with fonts, which need a GUI application but no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Must precede the QGuiApplication, whose constructor picks the platform plugin. A value
        // already in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    application.setApplicationName(u"pantalla-demo-service"_s);
    const auto options = parse(application);
    if (!options) {
        // Exit 2 stands for misuse of the command; 1, further down, for a file or port that cannot
        // be used.
        return 2;
    }

    // The service keeps references to pairing and media, so they are declared before it and
    // destroyed after it.
    pantalla::demo::PairingRegister pairing(options->autoPairDelay);
    // Done before listening, so the register has its file before the first request arrives.
    if (!options->rememberFile.isEmpty() && !pairing.keepIn(options->rememberFile)) {
        std::fprintf(stderr, "pantalla-demo-service: cannot read %s\n",
                     qPrintable(options->rememberFile));
        return 1;
    }
    // Draws the pictures and, when none is cached, encodes the video right here. A first start can
    // therefore take a while before the port opens.
    const pantalla::demo::MediaLibrary media(options->cacheFolder);
    pantalla::demo::DemoService service(pairing, media, options->orientation, options->varyEvery);
    const quint16 port = service.listen(options->port);
    if (port == 0) {
        std::fprintf(stderr, "pantalla-demo-service: cannot listen on 127.0.0.1:%u\n",
                     options->port);
        return 1;
    }
    // Prints the port actually bound, which differs from the option when that was 0. The flush
    // matters when output goes to a pipe, where a reader waiting for this line would otherwise not
    // see it yet.
    std::printf("pantalla-demo-service: listening on http://127.0.0.1:%u/\n", port);
    std::fflush(stdout);
    return application.exec();
}

/*
 * Turns the command line of the program into a RenderOptions, or into the text of the first thing
 * found wrong with it. The public parser declares the options and lets Qt split the arguments,
 * then readOptions checks the values one after another and stops at the first bad one. The small
 * helpers give back no value for text they refuse, so the wording of each message stays in
 * readOptions. No state is kept between calls.
 */
#include "render_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace pantalla::render {

namespace {

constexpr int kMaxSide = 8192;
constexpr double kMaxSeconds = 86400;  // a day of play

// "1920x1080" gives 1920 by 1080. "0x5" and "01x5" fail the pattern, while "9000x100" matches it
// and is refused by the side limit. At most five digits a side keep toInt far from overflow.
std::optional<QSize> sizeFrom(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    if (size.width() > kMaxSide || size.height() > kMaxSide) {
        return std::nullopt;
    }
    return size;
}

std::optional<std::chrono::milliseconds> momentFrom(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

std::optional<QUrl> storeFrom(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    // When a relative address is resolved, a base without a final slash loses its last segment.
    // The path "/media" becomes "/media/", and an empty path becomes "/".
    if (!url.path().endsWith(u'/')) {
        url.setPath(url.path() + u'/');
    }
    return url;
}

// A relative folder is taken from the working directory. The final slash gives it the same form as
// the bases from storeFrom.
QUrl folderAddress(const QString& folder) {
    return QUrl::fromLocalFile(QDir(folder).absolutePath() + u'/');
}

// Reads the options of a parsed command line; the text of the first that is wrong.
std::variant<RenderOptions, QString> readOptions(const QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        return QStringLiteral("name one display document");
    }
    RenderOptions options;
    options.document = positional.first();
    options.output = parser.value(QStringLiteral("o"));
    if (options.output.isEmpty()) {
        return QStringLiteral("name the picture to write with -o");
    }
    // The two are equal when both are given or neither is, so one test refuses both cases. Past it
    // exactly one is set, and the else branch below can read --sheet without asking.
    if (parser.isSet(QStringLiteral("at")) == parser.isSet(QStringLiteral("sheet"))) {
        return QStringLiteral("give either --at SECONDS or --sheet N");
    }
    if (parser.isSet(QStringLiteral("at"))) {
        options.at = momentFrom(parser.value(QStringLiteral("at")));
        if (!options.at) {
            return QStringLiteral("--at takes a number of seconds from 0 to %1").arg(kMaxSeconds);
        }
    } else {
        bool ok = false;
        options.sheetEvery = parser.value(QStringLiteral("sheet")).toLongLong(&ok);
        if (!ok || *options.sheetEvery < 1) {
            return QStringLiteral("--sheet takes a whole number of seconds from 1");
        }
    }
    if (parser.isSet(QStringLiteral("size"))) {
        const auto size = sizeFrom(parser.value(QStringLiteral("size")));
        if (!size) {
            return QStringLiteral("--size takes WIDTHxHEIGHT, each from 1 to %1").arg(kMaxSide);
        }
        options.size = *size;
    }
    if (parser.isSet(QStringLiteral("time"))) {
        // The optional holds a value even when the text is no time, so validity is what must be
        // tested. "24:00:00" is refused.
        options.time =
            QTime::fromString(parser.value(QStringLiteral("time")), QStringLiteral("HH:mm:ss"));
        if (!options.time->isValid()) {
            return QStringLiteral("--time takes HH:MM:SS");
        }
    }
    const bool folder = parser.isSet(QStringLiteral("media"));
    if (folder && parser.isSet(QStringLiteral("media-base"))) {
        return QStringLiteral("give either --media DIR or --media-base URL");
    }
    if (parser.isSet(QStringLiteral("media-base"))) {
        const auto store = storeFrom(parser.value(QStringLiteral("media-base")));
        if (!store) {
            return QStringLiteral("--media-base takes an http or https address");
        }
        options.mediaBase = *store;
    } else {
        // Without --media the document's own folder is used, made absolute. The check below covers
        // both choices.
        const QString media = folder ? parser.value(QStringLiteral("media"))
                                     : QFileInfo(options.document).absolutePath();
        if (!QFileInfo(media).isDir()) {
            return QStringLiteral("%1 is not a folder").arg(media);
        }
        options.mediaBase = folderAddress(media);
    }
    return options;
}

}  // namespace

QString renderUsage() {
    return QStringLiteral(
        "usage: pantalla-render DOCUMENT (--at SECONDS | --sheet N) [--size WxH]\n"
        "                      [--time HH:MM:SS] [--media DIR | --media-base URL] -o OUT.png\n");
}

std::variant<RenderOptions, QString> parseRenderOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    // With this mode "-size" means --size instead of the letters s, i, z and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({
        {QStringLiteral("at"), {}, QStringLiteral("SECONDS")},
        {QStringLiteral("sheet"), {}, QStringLiteral("N")},
        {QStringLiteral("size"), {}, QStringLiteral("WxH")},
        {QStringLiteral("time"), {}, QStringLiteral("HH:MM:SS")},
        {QStringLiteral("media"), {}, QStringLiteral("DIR")},
        {QStringLiteral("media-base"), {}, QStringLiteral("URL")},
        {QStringLiteral("o"), {}, QStringLiteral("OUT.png")},
    });
    // parse reports an unknown option or a missing value by returning false, where process would
    // end the program itself.
    if (!parser.parse(arguments)) {
        return parser.errorText();
    }
    return readOptions(parser);
}

}  // namespace pantalla::render

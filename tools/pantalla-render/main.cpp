// pantalla-render: draws what a screen shows at one second of a display
// document, or a contact sheet of its whole loop, with the player's own canvas
// and section code on virtual time, offscreen.
//
//   pantalla-render DOCUMENT (--at SECONDS | --sheet N) [--size WxH]
//                   [--time HH:MM:SS] [--media DIR | --media-base URL] -o OUT.png
//
// Exit 0 with the picture written; 1 when the player refuses the document (the
// reason on standard error); 2 when the command is misused, a file cannot be
// read or written, or the screen cannot be drawn. What could not be drawn as a
// screen draws it is warned about on standard error.

#include "app/assets.h"
#include "app/renderer_choice.h"
#include "contact_sheet.h"
#include "models/display.h"
#include "models/parse_error.h"
#include "platform/video_backend.h"
#include "preview_screen.h"
#include "providers/media_prefetch.h"
#include "render_options.h"
#include "services/network_client.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(PantallaPlugin)

namespace {

using namespace pantalla::render;

constexpr int kWritten = 0;
constexpr int kRefused = 1;
constexpr int kUnusable = 2;
// More frames than a page can usefully show.
constexpr std::int64_t kMaxSheetFrames = 240;

void say(const QString& text) {
    std::fprintf(stderr, "pantalla-render: %s\n", qUtf8Printable(text));
}

bool write(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// The display of the document at `path`, or the exit code that says why there is none.
std::variant<std::shared_ptr<pantalla::Display>, int> readDisplay(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1").arg(path));
        return kUnusable;
    }
    try {
        return std::make_shared<pantalla::Display>(pantalla::parseDisplayDocument(file.readAll()));
    } catch (const pantalla::ParseError& error) {
        say(QString::fromUtf8(error.what()));
        return kRefused;
    }
}

// Downloads the display's pictures and videos from the media store into the
// media cache, as the screen does before it shows them; what fails is read
// from the store, as the screen reads it.
void cacheMediaFrom(const QUrl& store, const std::shared_ptr<pantalla::Display>& display) {
    pantalla::NetworkClient network;
    pantalla::MediaStore media(store, {}, network);
    const pantalla::LoadResult outcome =
        QCoro::waitFor(pantalla::prefetchMedia(media, display, pantalla::PrefetchMode::carryOn));
    if (!outcome.allCached) {
        say(QStringLiteral("warning: not every medium could be downloaded from %1")
                .arg(store.toString()));
    }
}

// The clock reads `time` (else now) at the moment drawn; answers its reading at second 0.
QDateTime clockAtStart(const RenderOptions& options) {
    const QDateTime moment = options.time ? QDateTime(QDate::currentDate(), *options.time)
                                          : QDateTime::currentDateTime();
    return moment.addMSecs(-(options.at ? options.at->count() : 0));
}

int draw(const RenderOptions& options, const std::shared_ptr<pantalla::Display>& display) {
    std::int64_t frames = 1;
    if (options.sheetEvery) {
        frames = lastCycleSecondOf(*display) / *options.sheetEvery + 1;
        if (frames > kMaxSheetFrames) {
            say(QStringLiteral("a sheet every %1 s would hold %2 frames; at most %3 fit")
                    .arg(*options.sheetEvery)
                    .arg(frames)
                    .arg(kMaxSheetFrames));
            return kUnusable;
        }
    }
    PreviewScreen screen(options.size, options.mediaBase, clockAtStart(options));
    if (!screen.show(display)) {
        say(screen.failures().join(u'\n'));
        return kUnusable;
    }
    QImage picture;
    if (options.at) {
        screen.advanceTo(*options.at);
        picture = screen.frame();
    } else {
        std::vector<SheetFrame> sheet;
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            const std::int64_t second = frame * *options.sheetEvery;
            screen.advanceTo(std::chrono::seconds(second));
            sheet.push_back({second, screen.frame()});
        }
        picture = contactSheet(sheet);
    }
    for (const QString& failure : screen.failures()) {
        say(QStringLiteral("warning: ") + failure);
    }
    if (!write(picture, options.output)) {
        say(QStringLiteral("cannot write %1").arg(options.output));
        return kUnusable;
    }
    return kWritten;
}

int run(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const auto parsed = parseRenderOptions(arguments);
    if (const auto* misuse = std::get_if<QString>(&parsed)) {
        say(*misuse);
        std::fputs(qUtf8Printable(renderUsage()), stderr);
        return kUnusable;
    }
    const auto& options = std::get<RenderOptions>(parsed);

    // A preview needs no screen: it draws offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("pantalla-render"));

    const auto read = readDisplay(options.document);
    if (const int* failure = std::get_if<int>(&read)) {
        return *failure;
    }
    const auto& display = std::get<std::shared_ptr<pantalla::Display>>(read);

    // The sections' console lines are the screen's log, not the preview's; what
    // fails on the way still says why, on standard error like the tool's own lines.
    QLoggingCategory::setFilterRules(QStringLiteral("pantalla.console=false"));
    // Downloads go to a media cache of the preview's own, never a screen's.
    const QTemporaryDir cache;
    if (!cache.isValid()) {
        say(QStringLiteral("cannot make a temporary folder"));
        return kUnusable;
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    if (!options.mediaBase.isLocalFile()) {
        cacheMediaFrom(options.mediaBase, display);
    }

    // The scene graph of a screen without GPU, before the first window.
    pantalla::applyRenderer(pantalla::RendererChoice{.software = true, .line = {}});
    pantalla::Assets::loadFonts();
    if (const QString failure = pantalla::initVideoBackend(); !failure.isEmpty()) {
        say(failure);
        return kUnusable;
    }
    return draw(options, display);
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        say(QString::fromUtf8(error.what()));
        return kUnusable;
    }
}

#include "support/display_documents.h"
#include "support/loopback_http_server.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/process_run.h"
#include "support/video_clips.h"
#include "support/x_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor kRed(220, 30, 30);
const QColor kGreen(30, 180, 60);
const QColor kBlue(30, 60, 220);
const QColor kYellow(230, 210, 40);
const QColor kMagenta(200, 40, 200);
const QColor kCanvasGrey(158, 158, 158);
const QColor kBlack(0, 0, 0);

// Each channel within `tolerance` of `expected` (video passes through YUV).
bool near(const QColor& seen, const QColor& expected, int tolerance = 24) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

QColor colourAt(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x * (image.width() - 1)),
                            static_cast<int>(y * (image.height() - 1)));
}

QString describe(const QColor& colour) {
    return u"rgb(%1, %2, %3)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Two sections side by side on a screen standing as usual, or one above the
// other on a template standing on its side: either way the first section fills
// the screen's left half and the second its right half.
QByteArray twoSections(const QJsonArray& first, const QJsonArray& overlays,
                       const QJsonArray& second, bool vertical) {
    if (vertical) {
        return documentOf(
            {sectionOf(0, 0, 1080, 960, first, overlays), sectionOf(0, 960, 1080, 960, second)},
            true);
    }
    return documentOf(
        {sectionOf(0, 0, 960, 1080, first, overlays), sectionOf(960, 0, 960, 1080, second)});
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A run of pantalla-render that lets this process serve events meanwhile (the
// media store of a test lives in it).
ProcessRun render(const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("PANTALLA_RENDER"), arguments);
    if (!process.waitForStarted() ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 180'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

class PantallaRenderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    // Pictures of one colour each and a video that is blue for 2 s, then yellow for 2 s.
    void writeMedia() {
        QVERIFY(m_dir.isValid());
        for (const auto& [name, colour] :
             {std::pair{u"red.png"_s, kRed}, std::pair{u"green.png"_s, kGreen}}) {
            QVERIFY(writeFile(path(name), pngOf(colour, 64)));
        }
        QVERIFY(makeColourSequence(path(u"blue-yellow.mp4"_s), {kBlue, kYellow}, QSize(160, 90), 2s,
                                   10));
    }

    // The first section: red, green, then a picture the folder does not hold,
    // 2 s each, with a black box over its middle at seconds 1 and 2. The
    // second: the video, then green for 3 s.
    [[nodiscard]] static QByteArray momentsDocument(bool vertical) {
        QJsonObject box = overlayAt(50, 50, 1, 2, u"Aviso"_s);
        box[u"font_size"_s] = 60;
        box[u"color"_s] = u"#000000"_s;  // black on black: the whole box is black
        return twoSections(
            {pictureElement(u"red.png"_s, 2), pictureElement(u"green.png"_s, 2),
             pictureElement(u"missing.png"_s, 2)},
            {box}, {videoElement(u"blue-yellow.mp4"_s, 4), pictureElement(u"green.png"_s, 3)},
            vertical);
    }

private Q_SLOTS:
    void initTestCase() { writeMedia(); }

    void drawsTheMoment_data() {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        for (const bool vertical : {false, true}) {
            const char* turn = vertical ? "turned: " : "";
            QTest::addRow("%sfirst elements", turn) << vertical << u"0.5"_s << kRed << kBlue;
            QTest::addRow("%soverlay in its window", turn)
                << vertical << u"1.5"_s << kBlack << kBlue;
            QTest::addRow("%ssecond picture, overlay gone, video's second colour", turn)
                << vertical << u"3.5"_s << kGreen << kYellow;
            QTest::addRow("%smissing picture, element after the video", turn)
                << vertical << u"4.5"_s << kCanvasGrey << kGreen;
            // The first element again begins a new count, and with it the overlay's window.
            QTest::addRow("%snew cycle", turn) << vertical << u"6.5"_s << kBlack << kGreen;
            QTest::addRow("%ssecond round", turn) << vertical << u"8.5"_s << kGreen << kBlue;
        }
    }

    // Each section at its own element and count of seconds: pictures, an
    // overlay's window, a video's picture at its own moment and its end, a
    // missing medium drawn as the canvas behind, and the turned template.
    void drawsTheMoment() {
        QFETCH(bool, vertical);
        QFETCH(QString, at);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        const QString document = path(vertical ? u"turned.json"_s : u"moments.json"_s);
        QVERIFY(writeFile(document, momentsDocument(vertical)));
        const QString output = path(u"moment.png"_s);

        const ProcessRun run =
            render({document, u"--at"_s, at, u"--size"_s, u"320x180"_s, u"-o"_s, output});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QImage frame(output);
        QCOMPARE(frame.size(), QSize(320, 180));
        const QColor seenLeft = colourAt(frame, 0.25, 0.5);
        const QColor seenRight = colourAt(frame, 0.75, 0.5);
        QVERIFY2(near(seenLeft, left), qPrintable(u"left: "_s + describe(seenLeft)));
        QVERIFY2(near(seenRight, right), qPrintable(u"right: "_s + describe(seenRight)));
    }

    // A frame every 2 s over the longest section's whole cycle (counts 0 to
    // 8), four to a row, each labelled under it.
    void drawsAContactSheet() {
        const QString document = path(u"moments.json"_s);
        QVERIFY(writeFile(document, momentsDocument(false)));
        const QString output = path(u"sheet.png"_s);
        const ProcessRun run =
            render({document, u"--sheet"_s, u"2"_s, u"--size"_s, u"320x180"_s, u"-o"_s, output});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QImage sheet(output);
        // Frames 384 px wide (216 high), 12 px apart, with a 32-px label strip.
        QCOMPARE(sheet.size(), QSize(12 + 4 * (384 + 12), 12 + 2 * (216 + 32 + 12)));
        const QList<QColor> firstSection{kRed, kGreen, kCanvasGrey, kRed, kGreen};
        for (qsizetype i = 0; i < firstSection.size(); ++i) {
            // Clear of the overlay in the section's middle.
            const int x = 12 + static_cast<int>(i % 4) * 396 + 48;
            const int y = 12 + static_cast<int>(i / 4) * 260 + 54;
            const QColor seen = sheet.pixelColor(x, y);
            QVERIFY2(near(seen, firstSection.at(i)),
                     qPrintable(u"frame %1: "_s.arg(i) + describe(seen)));
        }
        // The label strip under the first frame holds text: pixels of more than one shade.
        QSet<QRgb> shades;
        for (int x = 12; x < 12 + 384; ++x) {
            shades.insert(sheet.pixel(x, 12 + 216 + 16));
        }
        QVERIFY2(shades.size() > 2, "no label under the first frame");
    }

    // A video the folder does not hold: the failure sign (a red mark in the
    // middle) over the canvas, and the next element 2 s later, as on a screen.
    void aVideoThatCannotPlayShowsItsSign() {
        const QString document = path(u"no-video.json"_s);
        QVERIFY(writeFile(document, documentOf({sectionOf(0, 0, 1920, 1080,
                                                          {videoElement(u"absent.mp4"_s, 4),
                                                           pictureElement(u"green.png"_s, 5)})})));
        const QString output = path(u"no-video.png"_s);
        const QColor sign(0xf4, 0x43, 0x36);
        for (const auto& [at, colour] : {std::pair{u"1"_s, sign}, std::pair{u"2.5"_s, kGreen}}) {
            const ProcessRun run =
                render({document, u"--at"_s, at, u"--size"_s, u"320x180"_s, u"-o"_s, output});
            QVERIFY2(run.exitCode == 0, run.err.constData());
            const QImage frame(output);
            // The mark's stroke, a little above the middle.
            const QColor seen = frame.pixelColor(160, 84);
            QVERIFY2(near(seen, colour), qPrintable(at + u" s: "_s + describe(seen)));
            QVERIFY2(near(frame.pixelColor(10, 10), at == u"1"_s ? kCanvasGrey : kGreen),
                     qPrintable(at + u" s, corner: "_s + describe(frame.pixelColor(10, 10))));
        }
    }

    // A preview's video tells the section how far it has played as virtual
    // time passes, as a backend does: one longer than a section's patience with
    // a still video plays on to its second colour, and on to its end.
    void aLongVideoPlaysOnInAPreview() {
        QVERIFY(makeColourSequence(path(u"long.mp4"_s), {kBlue, kYellow}, QSize(160, 90), 8s, 10));
        const QString document = path(u"long-video.json"_s);
        QVERIFY(writeFile(document, documentOf({sectionOf(0, 0, 1920, 1080,
                                                          {videoElement(u"long.mp4"_s, 16),
                                                           pictureElement(u"green.png"_s, 5)})})));
        const QString output = path(u"long-video.png"_s);
        for (const auto& [at, colour] :
             {std::pair{u"13.5"_s, kYellow}, std::pair{u"16.5"_s, kGreen}}) {
            const ProcessRun run =
                render({document, u"--at"_s, at, u"--size"_s, u"320x180"_s, u"-o"_s, output});
            QVERIFY2(run.exitCode == 0, run.err.constData());
            const QImage frame(output);
            for (const QPoint point : {QPoint(160, 84), QPoint(10, 10)}) {
                const QColor seen = frame.pixelColor(point);
                QVERIFY2(near(seen, colour), qPrintable(at + u" s: "_s + describe(seen)));
            }
        }
    }

    void refusesWhatItCannotDraw_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString document = path(u"moments.json"_s);
        const QString out = path(u"never.png"_s);
        QTest::newRow("no output") << QStringList{document, u"--at"_s, u"1"_s} << 2
                                   << u"name the picture to write with -o"_s;
        QTest::newRow("neither moment nor sheet") << QStringList{document, u"-o"_s, out} << 2
                                                  << u"give either --at SECONDS or --sheet N"_s;
        QTest::newRow("both moment and sheet")
            << QStringList{document, u"--at"_s, u"1"_s, u"--sheet"_s, u"2"_s, u"-o"_s, out} << 2
            << u"give either --at SECONDS or --sheet N"_s;
        QTest::newRow("negative second") << QStringList{document, u"--at"_s, u"-1"_s, u"-o"_s, out}
                                         << 2 << u"--at takes a number of seconds from 0"_s;
        QTest::newRow("second beyond a day")
            << QStringList{document, u"--at"_s, u"86401"_s, u"-o"_s, out} << 2
            << u"--at takes a number of seconds from 0 to 86400"_s;
        QTest::newRow("sheet of 0 s") << QStringList{document, u"--sheet"_s, u"0"_s, u"-o"_s, out}
                                      << 2 << u"--sheet takes a whole number of seconds from 1"_s;
        QTest::newRow("size without height")
            << QStringList{document, u"--at"_s, u"1"_s, u"--size"_s, u"640"_s, u"-o"_s, out} << 2
            << u"--size takes WIDTHxHEIGHT"_s;
        QTest::newRow("size too large")
            << QStringList{document, u"--at"_s, u"1"_s, u"--size"_s, u"9000x10"_s, u"-o"_s, out}
            << 2 << u"--size takes WIDTHxHEIGHT"_s;
        QTest::newRow("time of day out of range")
            << QStringList{document, u"--at"_s, u"1"_s, u"--time"_s, u"24:00:00"_s, u"-o"_s, out}
            << 2 << u"--time takes HH:MM:SS"_s;
        QTest::newRow("both media sources")
            << QStringList{document,
                           u"--at"_s,
                           u"1"_s,
                           u"--media"_s,
                           m_dir.path(),
                           u"--media-base"_s,
                           u"http://127.0.0.1:9/media/"_s,
                           u"-o"_s,
                           out}
            << 2 << u"give either --media DIR or --media-base URL"_s;
        QTest::newRow("store not over http")
            << QStringList{document,           u"--at"_s, u"1"_s, u"--media-base"_s,
                           u"ftp://host/m/"_s, u"-o"_s,   out}
            << 2 << u"--media-base takes an http or https address"_s;
        QTest::newRow("media folder missing")
            << QStringList{document,           u"--at"_s, u"1"_s, u"--media"_s,
                           path(u"nowhere"_s), u"-o"_s,   out}
            << 2 << u"is not a folder"_s;
        QTest::newRow("document missing")
            << QStringList{path(u"nowhere.json"_s), u"--at"_s, u"1"_s, u"-o"_s, out} << 2
            << u"cannot read"_s;
        QTest::newRow("sheet too long")
            << QStringList{path(u"long.json"_s), u"--sheet"_s, u"1"_s, u"-o"_s, out} << 2
            << u"at most 240 fit"_s;
        QTest::newRow("document refused")
            << QStringList{path(u"refused.json"_s), u"--at"_s, u"1"_s, u"-o"_s, out} << 1
            << u"template"_s;
        QTest::newRow("output not writable") << QStringList{document,
                                                            u"--at"_s,
                                                            u"0"_s,
                                                            u"--size"_s,
                                                            u"32x18"_s,
                                                            u"-o"_s,
                                                            path(u"nowhere/out.png"_s)}
                                             << 2 << u"cannot write"_s;
    }

    // Misuse and unreadable files exit 2, a document the player refuses exits
    // 1, each with its reason; no picture is left behind.
    void refusesWhatItCannotDraw() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(writeFile(path(u"moments.json"_s), momentsDocument(false)));
        QVERIFY(writeFile(path(u"long.json"_s),
                          twoSections({pictureElement(u"red.png"_s, 600)}, {},
                                      {pictureElement(u"green.png"_s, 1)}, false)));
        QVERIFY(writeFile(path(u"refused.json"_s), R"({"id": "d", "name": "n"})"));

        const ProcessRun run = render(arguments);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList lines = QString::fromUtf8(run.err).split(u'\n');
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& line) {
                                 return line.startsWith(u"pantalla-render: "_s) &&
                                        line.contains(message);
                             }),
                 run.err.constData());
        QVERIFY(!QFile::exists(path(u"never.png"_s)));
    }

    void matchesThePlayersScreen_data() {
        QTest::addColumn<bool>("vertical");
        QTest::newRow("horizontal") << false;
        QTest::newRow("vertical") << true;
    }

    // The real player, full screen on a bare X server, and pantalla-render of
    // the same document at the same second with the clock at the screenshot's
    // time, at the screen's size, through the same media store: equal but for
    // a few pixels. The first section shows red for 3 s, then green under an
    // overlay; the second holds the clock above a playing video.
    void matchesThePlayersScreen() {
        QFETCH(bool, vertical);
        LoopbackHttpServer service;
        QVERIFY(makeClip(path(u"magenta.mp4"_s), kMagenta, QSize(320, 180), 40s, 10));
        service.respond(u"/media/magenta.mp4"_s,
                        ScriptedResponse::fromFile(path(u"magenta.mp4"_s), "video/mp4"));
        for (const auto& [name, colour] :
             {std::pair{u"red.png"_s, kRed}, std::pair{u"green.png"_s, kGreen}}) {
            QVERIFY(writeFile(path(name), pngOf(colour, 64)));
            service.respond(u"/media/"_s + name,
                            ScriptedResponse::fromFile(path(name), "image/png"));
        }
        QJsonObject welcome = overlayAt(50, 20, 2, 60, u"Sala de espera"_s);
        welcome[u"font_size"_s] = 24;
        welcome[u"bold"_s] = true;
        const QJsonArray first{pictureElement(u"red.png"_s, 3), pictureElement(u"green.png"_s, 40)};
        const QJsonArray clock{clockElement(60)};
        const QJsonArray video{videoElement(u"magenta.mp4"_s, 40)};
        const QByteArray document = vertical
                                        ? documentOf({sectionOf(0, 0, 1080, 960, first, {welcome}),
                                                      sectionOf(0, 960, 1080, 480, clock),
                                                      sectionOf(0, 1440, 1080, 480, video)},
                                                     true)
                                        : documentOf({sectionOf(0, 0, 960, 1080, first, {welcome}),
                                                      sectionOf(960, 0, 960, 540, clock),
                                                      sectionOf(960, 540, 960, 540, video)});
        service.respond(u"/device/lobby/devices"_s, ScriptedResponse::json(document));
        const QString documentFile = path(u"screen.json"_s);
        QVERIFY(writeFile(documentFile, document));

        XServer server(XServer::Kind::Xvfb, QSize(640, 360));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        PlayerProcess player(server, service.url(u"/"_s));
        QSettings(player.environment().value(u"XDG_CONFIG_HOME"_s) + u"/pantalla/pantalla.ini"_s,
                  QSettings::IniFormat)
            .setValue(u"display_id"_s, u"lobby"_s);
        QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));

        // Second 0: the first frame with the red picture.
        QVERIFY2(waitFor([&] { return near(colourAt(server.grab(), 0.25, 0.5), kRed); }, 60s),
                 qPrintable(player.output()));
        QElapsedTimer sinceStart;
        sinceStart.start();
        // In the middle of second 8 (from 3 s to 40 s nothing but the clock
        // changes), the screenshot and its time, within one second of the clock.
        QVERIFY(waitFor([&] { return sinceStart.elapsed() >= 8300; }, 20s));
        QImage screen;
        QTime shot;
        QVERIFY(waitFor(
            [&] {
                const QTime now = QTime::currentTime();
                if (now.msec() < 300 || now.msec() > 700) {
                    return false;
                }
                screen = server.grab();
                shot = now;
                return QTime::currentTime().second() == now.second();
            },
            10s));
        QVERIFY2(near(colourAt(screen, 0.25, 0.5), kGreen),
                 "the screen is not at its green second");

        const QString output = path(u"preview.png"_s);
        const ProcessRun run = render({documentFile, u"--at"_s, u"8"_s, u"--size"_s, u"640x360"_s,
                                       u"--time"_s, shot.toString(u"HH:mm:ss"_s), u"--media-base"_s,
                                       service.address(u"/media/"_s), u"-o"_s, output});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QImage preview(output);
        QCOMPARE(preview.size(), screen.size());
        const double share = differingShare(preview, screen);
        qInfo("%s: %.4f%% of pixels differ at all, %.4f%% by more than 32 in a channel",
              vertical ? "vertical" : "horizontal", differingShare(preview, screen, 0) * 100,
              share * 100);
        if (share > 0.005) {
            screen.save(path(u"screen.png"_s));
            qWarning() << "kept" << path(u"screen.png"_s) << "and" << output;
            m_dir.setAutoRemove(false);
        }
        QVERIFY2(share <= 0.005, qPrintable(u"%1% of the pixels differ"_s.arg(share * 100)));
    }
};

QTEST_MAIN(PantallaRenderTest)
#include "test_pantalla_render.moc"

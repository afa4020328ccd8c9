/*
 * Drives a screen window offscreen under virtual time and checks what it shows by sampling pixels,
 * comparing whole images and reading item properties. A test opens a canvas window, hands it a
 * display built from sections, playlists and overlays, moves the virtual clock and grabs the
 * window again. Time, wall clock and screen are rebuilt around every test, and the wall clock
 * reads the virtual time, so both move together. Where a picture has to load first, the test polls
 * until its colour appears before it samples anything else.
 */
#include "platform/wall_clock.h"
#include "support/loopback_http_server.h"
#include "support/records.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"
#include "widgets/overlay_boxes.h"
#include "widgets/seccion_widget.h"

#include <QBuffer>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What the clock tile must look like: the text alone, white, 48, bold, centred on grey.
QByteArray clockReference(const QString& text) {
    // The reference is plain QML that uses none of the widgets under test. The division is
    // JavaScript's, so 158 / 255 is a fraction and not 0.
    return uR"(import QtQuick
Window {
    width: 400; height: 200; visible: true
    Rectangle { anchors.fill: parent; color: Qt.rgba(158 / 255, 158 / 255, 158 / 255, 1) }
    Text { anchors.centerIn: parent; text: "%1"; color: "white"; font.pixelSize: 48; font.weight: Font.Bold }
}
)"_s.arg(text)
        .toUtf8();
}

// The position is a percentage of the section and marks the box's centre: 50, 50 in a 400 x 400
// section is 200, 200 from its corner. The default window of 0 to 1000 seconds outlasts the
// 100-second playlists used here, so timing plays no part unless a test passes its own start and
// end.
OverlaySignage overlayAt(double x, double y, QString text, QString background,
                         std::int64_t start = 0, std::int64_t end = 1000) {
    OverlaySignage overlay;
    overlay.text = std::move(text);
    overlay.x = x;
    overlay.y = y;
    overlay.start = start;
    overlay.end = end;
    overlay.fontSize = 40;
    overlay.color = u"#00000000"_s;  // transparent text: the box shows its colour alone
    overlay.backgroundColor = std::move(background);
    return overlay;
}

// A PNG picture of one colour, as a media store would send it.
ScriptedResponse pngOf(QColor color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    ScriptedResponse response;
    // The buffer writes straight into the response's body, so the body holds the whole PNG once
    // save() has returned.
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    response.headers = {{"Content-Type", "image/png"}};
    return response;
}

}  // namespace

// One section's view: text overlays, the clock and the weather tile, drawn offscreen.
class SectionViewTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so all tests share these picture files, unlike the three
    // objects below, which are made anew for each test.
    SolidPictures m_pictures;
    // Must outlive m_clock, whose function reads this scheduler each time it is asked for the
    // time.
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ClockAt> m_clock;
    std::unique_ptr<ScreenFixture> m_screen;
    // The 300 ms matter: the next second begins 700 ms after the start, so a clock that merely
    // ticked once per second from its own start would turn over at the wrong moment.
    const QDateTime m_start{QDate(2026, 12, 17), QTime(21, 7, 45, 300)};

    QString picture(const QString& name, QColor color) { return m_pictures.path(name, color); }
    QQuickWindow* open(const QByteArray& qml) { return m_screen->open(qml); }
    void show(std::shared_ptr<pantalla::Display> display) { m_screen->show(std::move(display)); }

private Q_SLOTS:
    // A failure here makes Qt Test skip all the test functions, so none runs without a folder for
    // its pictures.
    void initTestCase() { QVERIFY(m_pictures.isValid()); }

    // The order counts: virtual time comes first because the clock reads it, and the screen last
    // so that it starts with both in place.
    void init() {
        m_time = std::make_unique<VirtualTime>();
        // The wall clock follows virtual time from 21:07:45.300.
        m_clock = std::make_unique<ClockAt>(
            [this] { return m_start.addMSecs(m_time->scheduler().now().count()); });
        m_screen = std::make_unique<ScreenFixture>();
    }

    void cleanup() {
        // Taken down in the reverse order of init(). Were the time to go before the clock, the
        // clock's function would reach through an empty pointer if asked once more.
        m_screen.reset();
        m_clock.reset();
        m_time.reset();
    }

    // Two sections side by side, 400 x 400 each; the overlays belong to the right one.
    void overlayBoxesAreCentredOnTheirPointAndClippedAtTheSection() {
        QQuickWindow* window = open(canvasScreen(800, 400));
        QVERIFY(window);
        // Shares its centre with the narrower box below, so green shows on both sides of the
        // yellow one and proves the drawing order.
        const OverlaySignage wide = overlayAt(50, 50, u"MMMMMM"_s, u"#00ff00"_s);
        const OverlaySignage narrow = overlayAt(50, 50, u"MM"_s, u"#FFFF00"_s);  // later: on top
        // At x 0 the centre falls on the section's left edge, window x 400, so half of the box
        // would reach into the left section if it were not clipped.
        const OverlaySignage atTheEdge = overlayAt(0, 20, u"MMMM"_s, u"#0000FF"_s);
        const OverlaySignage unreadable = overlayAt(50, 90, u"MMMM"_s, u"#GG0000"_s);
        show(displayOf(
            {section(0, 0, 400, 400,
                     playlistOf({element(ElementType::picture, 100, picture(u"red"_s, Qt::red))})),
             section(
                 400, 0, 400, 400,
                 playlistOf({element(ElementType::picture, 100, picture(u"black"_s, Qt::black))},
                            {wide, narrow, atTheEdge, unreadable}))}));
        // The pictures may arrive after the first frame, so both are awaited. The second point,
        // 790, 390, is near the right section's corner, clear of the overlay boxes.
        QTRY_COMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::red));
        QTRY_COMPARE(window->grabWindow().pixelColor(790, 390), QColor(Qt::black));
        const QImage image = window->grabWindow();

        // The expected box comes from the measured text, not fixed numbers, so it follows
        // whichever font the machine has. The box adds 5 on the left and right and nothing above
        // or below: a text 200 wide gives a half width of 105, so the box runs from 495 to 705.
        const QSizeF text = measureText(wide.text, overlayFont(wide));
        const double halfWidth = text.width() / 2 + 5;
        const double halfHeight = text.height() / 2;
        // The right section starts at 400, and 50 % of its 400 adds 200.
        const int centreX = 600;
        const int centreY = 200;
        QCOMPARE(image.pixelColor(centreX, centreY), QColor(Qt::yellow));
        // Samples lie 2 pixels inside or outside the computed edge, which leaves room for rounding
        // and smoothed edges.
        QCOMPARE(image.pixelColor(int(centreX - halfWidth + 2), centreY), QColor(Qt::green));
        QCOMPARE(image.pixelColor(int(centreX + halfWidth - 2), centreY), QColor(Qt::green));
        QCOMPARE(image.pixelColor(int(centreX - halfWidth - 2), centreY), QColor(Qt::black));
        QCOMPARE(image.pixelColor(int(centreX + halfWidth + 2), centreY), QColor(Qt::black));
        // Twenty pixels in from the left edge keeps the sample away from the rounded corner, so it
        // tests the top edge alone.
        QCOMPARE(image.pixelColor(int(centreX - halfWidth + 20), int(centreY - halfHeight + 2)),
                 QColor(Qt::green));
        QCOMPARE(image.pixelColor(int(centreX - halfWidth + 20), int(centreY - halfHeight - 2)),
                 QColor(Qt::black));
        QCOMPARE(image.pixelColor(int(centreX - halfWidth + 20), int(centreY + halfHeight + 2)),
                 QColor(Qt::black));
        // Rounded corners: the box's very corner shows the section behind.
        QCOMPARE(image.pixelColor(int(centreX - halfWidth + 1), int(centreY - halfHeight + 1)),
                 QColor(Qt::black));

        // Centred on the section's left edge at 20 %: the half outside is cut off.
        QCOMPARE(image.pixelColor(405, 80), QColor(Qt::blue));
        // Ten pixels to the left of the blue sample, in the neighbouring section, the red picture
        // is untouched.
        QCOMPARE(image.pixelColor(395, 80), QColor(Qt::red));
        // The unreadable overlay alone is missing.
        QCOMPARE(image.pixelColor(600, 360), QColor(Qt::black));
    }

    // The window 3 to 5 includes both ends: the overlay is hidden at second 2, shown at 3 and
    // still at 5, and gone at 6.
    void overlaysFollowTheSecondsOfTheCycle() {
        QQuickWindow* window = open(canvasScreen(400, 400));
        QVERIFY(window);
        show(displayOf({section(
            0, 0, 400, 400,
            playlistOf({element(ElementType::picture, 100, picture(u"black"_s, Qt::black))},
                       {overlayAt(50, 50, u"MMMM"_s, u"#FF00FF"_s, 3, 5)}))}));
        // Waits at second 0 for the picture, so that black afterwards means the picture without
        // its overlay and not a window still loading.
        QTRY_COMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::black));
        m_time->advance(2s);
        QCOMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::black));
        m_time->advance(1s);
        QCOMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::magenta));
        m_time->advance(2s);
        QCOMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::magenta));
        m_time->advance(1s);
        QCOMPARE(window->grabWindow().pixelColor(200, 200), QColor(Qt::black));
    }

    // Each build writes the two colour lines of every visible overlay.
    void visibleOverlaysWriteTheirColoursAtEveryBuild() {
        ConsoleCapture console;
        QQuickWindow* window = open(canvasScreen(400, 400));
        QVERIFY(window);
        OverlaySignage overlay = overlayAt(50, 50, u"hola"_s, u"#123456"_s);
        overlay.color = u"#abcdef"_s;
        show(displayOf({section(0, 0, 400, 400,
                                playlistOf({element(ElementType::weather, 100)}, {overlay}))}));
        (void)window->grabWindow();
        // Drops what opening and the first draw wrote, leaving just the output of the build one
        // second later.
        console.clear();
        m_time->advance(1s);
        (void)window->grabWindow();
        // The whole output is compared, so an extra or missing line fails too. The text colour
        // precedes the background colour, both spelt as the overlay gives them.
        QCOMPARE(console.lines(),
                 (QStringList{u"1"_s, u"=======100"_s, u"#abcdef"_s, u"#123456"_s}));
    }

    // The clock shows the current local time at once and turns over exactly
    // when the wall clock's second changes.
    void theClockShowsTheCurrentTime() {
        QQuickWindow* window = open(canvasScreen(400, 200));
        QVERIFY(window);
        show(displayOf({section(0, 0, 400, 200, playlistOf({element(ElementType::clock, 100)}))}));
        QQuickWindow* at45 = open(clockReference(u"21:07:45"_s));
        QQuickWindow* at46 = open(clockReference(u"21:07:46"_s));
        QVERIFY(at45 && at46);
        const QImage expected45 = at45->grabWindow();
        const QImage expected46 = at46->grabWindow();
        // If the two references looked alike, the comparisons below could not tell one second from
        // the next.
        QVERIFY(!drawnAlike(expected45, expected46));

        QVERIFY(drawnAlike(window->grabWindow(), expected45));
        // 45.300 plus 699 ms is 45.999, still second 45; the single millisecond that follows
        // reaches 46.000 and must turn the display.
        m_time->advance(699ms);
        QVERIFY(drawnAlike(window->grabWindow(), expected45));
        m_time->advance(1ms);
        QVERIFY(drawnAlike(window->grabWindow(), expected46));
        m_time->advance(3s);
        QCOMPARE(findItem(window->contentItem(), u"clockText"_s, true)->property("text").toString(),
                 u"21:07:49"_s);
    }

    // The cycle runs clock for seconds 0 to 2, weather to 5, then the second clock. That one must
    // read the time when it appears, not keep the 21:07:45 of the start.
    void aClockThatComesOnShowStartsFromTheCurrentTime() {
        QQuickWindow* window = open(canvasScreen(400, 200));
        QVERIFY(window);
        show(displayOf(
            {section(0, 0, 400, 200,
                     playlistOf({element(ElementType::clock, 2), element(ElementType::weather, 3),
                                 element(ElementType::clock, 5)}))}));
        (void)window->grabWindow();
        m_time->advance(5s);  // the second clock comes on show at 21:07:50.300
        (void)window->grabWindow();
        QCOMPARE(findItem(window->contentItem(), u"clockText"_s, true)->property("text").toString(),
                 u"21:07:50"_s);
    }

    // Without a cached copy the picture comes from the media store's address
    // followed by the value; a copy that cannot be read shows the canvas behind,
    // and the overlays are drawn all the same.
    void picturesFromTheMediaStoreAndPicturesThatCannotBeRead() {
        LoopbackHttpServer store;
        store.respond(u"/media/screens/lobby.png"_s, pngOf(Qt::cyan));
        ScreenServices service(store.addressesHere());
        m_screen = std::make_unique<ScreenFixture>(&service.media);
        // Declared after the store and the service, so it runs before they are destroyed, even
        // when a failed check returns early. The screen holds a pointer to the service's media and
        // must go first; cleanup() then finds it already empty.
        const auto forget = qScopeGuard([this] { m_screen.reset(); });
        QQuickWindow* window = open(canvasScreen(400, 200));
        QVERIFY(window);
        show(displayOf({section(0, 0, 200, 200,
                                playlistOf({element(ElementType::picture, 100, std::nullopt,
                                                    u"screens/lobby.png"_s)})),
                        section(200, 0, 200, 200,
                                playlistOf({element(ElementType::picture, 100,
                                                    m_pictures.missing(u"cover"_s))},
                                           {overlayAt(50, 50, u"MM"_s, u"#FFFF00"_s)}))}));
        QTRY_COMPARE(window->grabWindow().pixelColor(100, 100), QColor(Qt::cyan));
        // One request although the window was drawn repeatedly. The total of 1 adds that the
        // picture with the missing copy asked the store for nothing.
        QCOMPARE(store.requestCount(u"/media/screens/lobby.png"_s), 1);
        QCOMPARE(store.totalRequests(), 1);
        const QImage image = window->grabWindow();
        // The right section starts at 200, so its centre is at 300, 100; the point 210, 10 is
        // outside the overlay's box and shows what lies behind the picture.
        QCOMPARE(image.pixelColor(300, 100), QColor(Qt::yellow));
        QCOMPARE(image.pixelColor(210, 10), kCanvasGrey);
    }

    void tilesKeepTheirSizesInASmallSection() {
        // The second section has nothing to show but widens the layout to 20 + 380 = 400 units.
        // Over 1000 pixels, the first section's 20 units become 50 pixels.
        QQuickWindow* window = open(canvasScreen(1000, 100));
        QVERIFY(window);
        // A section 50 x 20 on screen, far smaller than its text.
        show(displayOf({section(0, 0, 20, 5,
                                playlistOf({element(ElementType::weather, 3),
                                            element(ElementType::clock, 3)})),
                        section(20, 0, 380, 5, playlistOf({}))}));
        (void)window->grabWindow();
        QQuickItem* weather = findItem(window->contentItem(), u"weatherText"_s, true);
        QVERIFY(weather);
        QCOMPARE(weather->property("text").toString(), u"25\u00B0C \u2600\uFE0F"_s);
        // Seven UTF-16 units: four for the temperature, a space, the sun and the variation
        // selector that follows it.
        QCOMPARE(weather->property("text").toString().size(), 7);
        QCOMPARE(weather->property("font").value<QFont>().pixelSize(), 42);
        QCOMPARE(weather->property("font").value<QFont>().weight(), QFont::Normal);
        QCOMPARE(weather->property("color").value<QColor>(), QColor(Qt::white));
        // Wider than its section: the text keeps its natural width and is neither shrunk nor
        // wrapped to fit.
        QVERIFY(weather->width() > 50);
        // The weather's three seconds are over, so the clock takes its turn.
        m_time->advance(3s);
        (void)window->grabWindow();
        QQuickItem* clock = findItem(window->contentItem(), u"clockText"_s, true);
        QVERIFY(clock);
        QCOMPARE(clock->property("font").value<QFont>().pixelSize(), 48);
        QCOMPARE(clock->property("font").value<QFont>().weight(), QFont::Bold);
        QVERIFY(clock->width() > 50);
        // Nothing of either tile is drawn outside its section.
        const QImage image = window->grabWindow();
        // Starts one pixel past the section's right edge and samples across the rest of the row.
        for (int x = 51; x < 1000; x += 7) {
            QCOMPARE(image.pixelColor(x, 10), kCanvasGrey);
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included below.
QTEST_MAIN(SectionViewTest)
#include "test_section_view.moc"

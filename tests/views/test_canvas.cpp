/*
 * Checks how the sections of a template are placed, drawn and kept on the canvas, on three levels:
 * the rectangles from layoutSections, the geometry and state of the player items, and the colours
 * of grabbed frames. Each test opens a QML window through the fixture, shows a display document
 * built from one-colour pictures, then looks up the players again and compares. Colours stand for
 * sections, so a single pixel tells which section is drawn there. Playback runs on a virtual clock
 * that moves only when a test advances it, while picture loading takes real time, so the first
 * look at a colour is usually a retrying comparison.
 */
#include "screens/canvas_layout.h"
#include "support/records.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"
#include "widgets/seccion_widget.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The canvas inside the turning root, as the home screen sits there.
const QByteArray kTurnedScreen = R"(
import QtQuick
import Pantalla
Window {
    id: root
    required property DisplayProvider holder
    width: 1920; height: 1080; visible: true
    RotatedScreenWrapper {
        anchors.fill: parent
        provider: root.holder
        Item { CanvasView { holder: root.holder } }
    }
}
)";

}  // namespace

// Data columns travel through QVariant, so the vector needs a metatype before addColumn and QFETCH
// can carry it.
Q_DECLARE_METATYPE(std::vector<pantalla::TemplateSection>)

// The canvas and its section players, rendered offscreen and read by pixels.
class CanvasTest : public QObject {
    Q_OBJECT

private:
    SolidPictures m_pictures;
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ScreenFixture> m_screen;
    // Borrowed from m_screen, which opened it: it must not be used once the fixture is reset.
    QQuickWindow* m_window = nullptr;

    QString picture(const QString& name, QColor color) { return m_pictures.path(name, color); }

    // One picture with a turn of 100 seconds, far longer than the few seconds a test advances, so
    // a section built from it keeps its colour for the whole test.
    std::shared_ptr<Playlist> solid(const QString& name, QColor color) {
        return playlistOf({element(ElementType::picture, 100, picture(name, color))});
    }

    void open(const QByteArray& qml) {
        m_window = m_screen->open(qml);
        QVERIFY(m_window);
    }

    void show(std::shared_ptr<pantalla::Display> display) { m_screen->show(std::move(display)); }

    // Every call grabs a new frame. Tests that probe several points after waiting therefore keep
    // one image, so that the points belong to the same moment.
    QImage frame() { return m_window->grabWindow(); }

    // Collected anew from the item tree on each call, so a list taken before a show() does not
    // reflect the players after it. The tests rely on the order following that of the sections.
    QList<SeccionWidget*> players() { return sectionPlayers(m_window->contentItem()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_pictures.isValid()); }

    // The clock comes first, so that the screen and its players start on virtual time.
    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_screen = std::make_unique<ScreenFixture>();
    }

    // Reverse order of init: the players keep timers on the virtual scheduler, so the screen has
    // to go before the clock.
    void cleanup() {
        m_screen.reset();
        m_window = nullptr;
        m_time.reset();
    }

    void sectionRectangles_data() {
        QTest::addColumn<std::vector<TemplateSection>>("sections");
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QList<QRectF>>("rects");
        const std::vector<TemplateSection> example{section(0, 0, 1280, 1080),
                                                   section(1280, 0, 640, 1080)};
        QTest::newRow("worked example 1920")
            << example << QSizeF(1920, 1080)
            << QList<QRectF>{{0, 0, 1280, 1080}, {1280, 0, 640, 1080}};
        // The box is 1920 wide and the canvas 1280, so the split falls at 1280 / 1920 * 1280 =
        // 853.33: rectangles are not rounded to whole pixels.
        QTest::newRow("worked example 1280")
            << example << QSizeF(1280, 720)
            << QList<QRectF>{{0, 0, 1280.0 / 1920 * 1280, 720},
                             {1280.0 / 1920 * 1280, 0, 640.0 / 1920 * 1280, 720}};
        // The box starts at its sections' smallest corner, here (100, 50), and each axis has its
        // own scale: 1920 / 800 = 2.4 across and 1080 / 600 = 1.8 down.
        QTest::newRow("offsets removed") << std::vector<TemplateSection>{section(100, 50, 800, 600)}
                                         << QSizeF(1920, 1080) << QList<QRectF>{{0, 0, 1920, 1080}};
        // The box runs from -10 to 30 across and from 0 to 40 down, so one unit is 400 / 40 = 10
        // pixels. The second section starts 10 units from the left edge of the box, at 100, and is
        // 300 wide.
        QTest::newRow("axes stretched apart")
            << std::vector<TemplateSection>{section(-10, 0, 10, 10), section(0, 10, 30, 30)}
            << QSizeF(400, 400) << QList<QRectF>{{0, 0, 100, 100}, {100, 100, 300, 300}};
        QTest::newRow("no sections")
            << std::vector<TemplateSection>{} << QSizeF(1920, 1080) << QList<QRectF>{};
        // A box with no extent on one axis has no scale to divide by; the expected answer is an
        // empty list, not rectangles of zero size.
        QTest::newRow("no width") << std::vector<TemplateSection>{section(5, 0, 0, 10),
                                                                  section(5, 20, 0, 10)}
                                  << QSizeF(1920, 1080) << QList<QRectF>{};
        QTest::newRow("no height") << std::vector<TemplateSection>{section(0, 7, 10, 0)}
                                   << QSizeF(1920, 1080) << QList<QRectF>{};
        QTest::newRow("negative box") << std::vector<TemplateSection>{section(0, 0, -10, 10)}
                                      << QSizeF(1920, 1080) << QList<QRectF>{};
        // Neither the right edge, max + 10, nor the distance between the two sections fits in 64
        // signed bits. Such a document must lay out as nothing.
        QTest::newRow("overflowing coordinates")
            << std::vector<TemplateSection>{section(std::numeric_limits<std::int64_t>::max(), 0, 10,
                                                    10),
                                            section(std::numeric_limits<std::int64_t>::min(), 0, 10,
                                                    10)}
            << QSizeF(1920, 1080) << QList<QRectF>{};
    }

    void sectionRectangles() {
        QFETCH(std::vector<TemplateSection>, sections);
        QFETCH(QSizeF, available);
        QFETCH(QList<QRectF>, rects);
        const auto laidOut = layoutSections(sections, available);
        QCOMPARE(QList<QRectF>(laidOut.begin(), laidOut.end()), rects);
    }

    void workedExample_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }

    // Follows the same template from the document to the screen: first the geometry of the items,
    // then the pixels on both sides of the split.
    void workedExample() {
        QFETCH(QSize, size);
        open(canvasScreen(size.width(), size.height()));
        show(displayOf({section(0, 0, 1280, 1080, solid(u"red"_s, Qt::red)),
                        section(1280, 0, 640, 1080, solid(u"blue"_s, Qt::blue))}));
        const auto placed = players();
        QCOMPARE(placed.size(), 2);
        const double split = 1280.0 / 1920 * size.width();
        QCOMPARE(placed[0]->position(), QPointF(0, 0));
        QCOMPARE(placed[0]->size(), QSizeF(split, size.height()));
        QCOMPARE(placed[1]->position(), QPointF(split, 0));
        QCOMPARE(placed[1]->size(), QSizeF(size.width() - split, size.height()));

        // At 1280 wide the split of 853.33 is cut to 853. Probing two pixels to either side, at
        // 851 and 855, stays clear of the column where both colours may blend.
        const int edge = static_cast<int>(split);
        const int w = size.width();
        const int h = size.height();
        QTRY_COMPARE(frame().pixelColor(2, 2), QColor(Qt::red));
        QTRY_COMPARE(frame().pixelColor(w - 2, h - 2), QColor(Qt::blue));
        const QImage image = frame();
        QCOMPARE(image.pixelColor(edge - 2, h / 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(edge + 2, h / 2), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(2, h - 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(w - 2, 2), QColor(Qt::blue));
    }

    // The 1920 x 1080 window gives the turned content a frame 1080 wide and 1920 high, which the
    // template matches at scale 1. Item positions are in that turned frame, so the second section
    // sits at y = 960, yet on screen the border is the column x = 960, probed at 957 and 963.
    void aVerticalTemplateIsLaidOutInTheTurnedFrame() {
        open(kTurnedScreen);
        show(displayOf({section(0, 0, 1080, 960, solid(u"red"_s, Qt::red)),
                        section(0, 960, 1080, 960, solid(u"blue"_s, Qt::blue))},
                       true));
        const auto placed = players();
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed[0]->size(), QSizeF(1080, 960));
        QCOMPARE(placed[1]->position(), QPointF(0, 960));
        // The content's top lies along the screen's left edge.
        QTRY_COMPARE(frame().pixelColor(100, 540), QColor(Qt::red));
        QTRY_COMPARE(frame().pixelColor(1800, 540), QColor(Qt::blue));
        const QImage image = frame();
        QCOMPARE(image.pixelColor(957, 5), QColor(Qt::red));
        QCOMPARE(image.pixelColor(963, 1075), QColor(Qt::blue));
    }

    // Each row hands its player what its section needs: the media store's
    // address and the orientation, which a kept player follows when the
    // template turns.
    void rowsCarryTheMediaStoreAndTheOrientation() {
        ScreenServices services({{}, QUrl(u"https://media.example/store/"_s), {}});
        m_screen = std::make_unique<ScreenFixture>(&services.media);
        // The services are local to this test and end before cleanup() runs, so the fixture that
        // points to them must be dropped first. Being declared after them, the guard runs before
        // their destructor, also when a comparison returns early.
        const auto forget = qScopeGuard([this] { m_screen.reset(); });
        open(canvasScreen(400, 200));
        show(displayOf({section(0, 0, 10, 10, solid(u"red"_s, Qt::red))}, true));
        QCOMPARE(players().size(), 1);
        const QPointer<SeccionWidget> player = players()[0];
        QCOMPARE(player->mediaBaseUrl(), QUrl(u"https://media.example/store/"_s));
        QVERIFY(player->cycle()->isVertical());

        show(displayOf({section(0, 0, 10, 10, solid(u"red"_s, Qt::red))}, false));
        // value(0) gives null for an empty list, so a lost player fails the comparison instead of
        // reading out of range.
        QCOMPARE(players().value(0), player.data());
        QVERIFY(!player->cycle()->isVertical());
    }

    void gapsShowGreyAndLaterSectionsLieOnTop() {
        open(canvasScreen(1920, 1080));
        // Three sections in a box 400 wide: a gap from 100 to 200, and the
        // third over the second from 300 to 350.
        show(displayOf({section(0, 0, 100, 100, solid(u"red"_s, Qt::red)),
                        section(200, 0, 150, 100, solid(u"blue"_s, Qt::blue)),
                        section(300, 0, 100, 100, solid(u"green"_s, Qt::green))}));
        QTRY_COMPARE(frame().pixelColor(100, 500), QColor(Qt::red));
        QTRY_COMPARE(frame().pixelColor(1100, 500), QColor(Qt::blue));
        QTRY_COMPARE(frame().pixelColor(1800, 500), QColor(Qt::green));
        const QImage image = frame();
        // One unit is 1920 / 400 = 4.8 pixels: red ends at 480, blue covers 960 to 1680 and green
        // 1440 to 1920. So 700 lies in the gap, 1500 in the overlap and 1430 just before it.
        QCOMPARE(image.pixelColor(700, 500), kCanvasGrey);
        QCOMPARE(image.pixelColor(1500, 500), QColor(Qt::green));  // over the blue section
        QCOMPARE(image.pixelColor(1430, 500), QColor(Qt::blue));
    }

    void edgeDocumentsShowAGreyCanvas_data() {
        QTest::addColumn<std::vector<TemplateSection>>("sections");
        QTest::newRow("no sections") << std::vector<TemplateSection>{};
        QTest::newRow("box without width")
            << std::vector<TemplateSection>{section(3, 0, 0, 50, solid(u"red"_s, Qt::red))};
        QTest::newRow("box without height")
            << std::vector<TemplateSection>{section(0, 3, 50, 0, solid(u"red"_s, Qt::red))};
    }

    void edgeDocumentsShowAGreyCanvas() {
        QFETCH(std::vector<TemplateSection>, sections);
        open(canvasScreen(640, 360));
        // A normal document goes first, so the edge document has a player to remove and an empty
        // canvas cannot pass merely because nothing was ever shown.
        show(displayOf({section(0, 0, 10, 10, solid(u"red"_s, Qt::red))}));
        QCOMPARE(players().size(), 1);
        show(displayOf(sections));
        QCOMPARE(players().size(), 0);
        const QImage image = frame();
        QCOMPARE(image.pixelColor(5, 5), kCanvasGrey);
        QCOMPARE(image.pixelColor(320, 180), kCanvasGrey);
        QCOMPARE(image.pixelColor(635, 355), kCanvasGrey);
    }

    // Players are matched by position: a reload keeps the players and their
    // state, extra positions get new players, vanished ones are disposed of at once.
    void playersAreMatchedToSectionsByPosition() {
        open(canvasScreen(900, 300));
        show(displayOf({section(0, 0, 10, 10, solid(u"red"_s, Qt::red)),
                        section(10, 0, 10, 10, solid(u"blue"_s, Qt::blue))}));
        const QList<QPointer<SeccionWidget>> first{players()[0], players()[1]};
        m_time->advance(3s);
        QCOMPARE(first[0]->cycle()->elapsedSeconds(), 3);

        auto newer = solid(u"green"_s, Qt::green);
        show(displayOf({section(0, 0, 10, 10, newer),
                        section(10, 0, 10, 10, solid(u"blue"_s, Qt::blue)),
                        section(20, 0, 10, 10, solid(u"red"_s, Qt::red))}));
        auto placed = players();
        QCOMPARE(placed.size(), 3);
        QCOMPARE(placed[0], first[0].data());
        QCOMPARE(placed[1], first[1].data());
        // Compares the pointers: the kept player must hold the very playlist of the new document,
        // while its elapsed time below carries on from 3 seconds.
        QCOMPARE(placed[0]->playlistRef().playlist, std::shared_ptr<const Playlist>(newer));
        QCOMPARE(placed[0]->cycle()->elapsedSeconds(), 3);
        QCOMPARE(placed[2]->cycle()->elapsedSeconds(), 0);
        // Three sections of 10 units share 900 pixels, 30 per unit, so the third starts at 20 * 30
        // = 600.
        QCOMPARE(placed[2]->position(), QPointF(600, 0));
        QTRY_COMPARE(frame().pixelColor(150, 150), QColor(Qt::green));
        QTRY_COMPARE(frame().pixelColor(750, 150), QColor(Qt::red));

        const QPointer<SeccionWidget> third = placed[2];
        QCOMPARE(m_time->scheduler().activeTimers(), 6);  // a tick and a picture's turn each
        show(displayOf({section(0, 0, 10, 10, newer)}));
        // The item may be deleted now or later in the event loop, so a null pointer is accepted.
        // If it still exists its cycle must already be disposed of, and only the two timers of the
        // remaining player may be left.
        QVERIFY(!third || third->cycle()->isDisposed());
        QVERIFY(!first[1] || first[1]->cycle()->isDisposed());
        QCOMPARE(m_time->scheduler().activeTimers(), 2);
        QCOMPARE(players().size(), 1);
        QCOMPARE(players()[0], first[0].data());
        QTRY_VERIFY(!third);
        QTRY_COMPARE(frame().pixelColor(850, 150),
                     QColor(Qt::green));  // one section fills the canvas
    }

    // Picture, picture, picture: the third, never shown before, is on screen in
    // the very frame its turn begins, because it was decoded ahead.
    void theNextPictureIsReadyInTheFirstFrameOfItsTurn() {
        open(canvasScreen(320, 180));
        show(displayOf({section(
            0, 0, 16, 9,
            playlistOf({element(ElementType::picture, 5, picture(u"red"_s, Qt::red)),
                        element(ElementType::picture, 5, picture(u"blue"_s, Qt::blue)),
                        element(ElementType::picture, 5, picture(u"yellow"_s, Qt::yellow))}))}));
        QTRY_COMPARE(frame().pixelColor(160, 90), QColor(Qt::red));
        m_time->advance(5s);
        auto* ahead = findItem(m_window->contentItem(), u"precache1"_s);
        QVERIFY(ahead);
        QCOMPARE(ahead->property("source").toUrl(),
                 QUrl::fromLocalFile(picture(u"yellow"_s, Qt::yellow)));
        // Decoding takes real time, which the virtual clock does not cover, so the test waits for
        // it before it begins the third turn.
        QTRY_COMPARE(ahead->property("status").toInt(), 1);  // Image.Ready
        QTRY_COMPARE(frame().pixelColor(160, 90), QColor(Qt::blue));
        m_time->advance(5s);
        // Deliberately a single comparison: a retrying one would also pass if the picture were
        // decoded only after its turn began.
        QCOMPARE(frame().pixelColor(160, 90), QColor(Qt::yellow));
    }
};

QTEST_MAIN(CanvasTest)
#include "test_canvas.moc"

#include "platform/wall_clock.h"
#include "support/records.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

OverlaySignage overlay(QString text, double y, std::int64_t start, std::int64_t end) {
    OverlaySignage made;
    made.text = std::move(text);
    made.x = 50;
    made.y = y;
    made.start = start;
    made.end = end;
    made.fontSize = 30;
    made.color = u"#FFFFFF"_s;
    made.backgroundColor = u"#80000000"_s;
    return made;
}

constexpr auto kStep = 50ms;

}  // namespace

// How often the screen is drawn in a steady state, counted in virtual time. The
// run uses the render loop on the GUI thread with update requests served at once
// (QSG_RENDER_LOOP=basic, QT_QPA_UPDATE_IDLE_TIME=0), so that every frame asked
// for is drawn while the test turns the event loop, in either scene graph.
class RedrawsTest : public QObject {
    Q_OBJECT

private:
    SolidPictures m_pictures;
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ClockAt> m_clock;
    std::unique_ptr<ScreenFixture> m_screen;
    // The sections' ticks come at .700 of the wall clock's seconds, the clock's changes at .000.
    const QDateTime m_start{QDate(2026, 12, 17), QTime(21, 7, 45, 700)};

    // Advances virtual time in small steps, drawing every frame that is asked for.
    void advance(std::chrono::milliseconds duration) {
        for (auto done = 0ms; done < duration; done += kStep) {
            m_time->advance(kStep);
            for (int turn = 0; turn < 4; ++turn) {
                QCoreApplication::processEvents();
            }
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_pictures.isValid());
        QCOMPARE(qgetenv("QSG_RENDER_LOOP"), QByteArray("basic"));
    }

    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_clock = std::make_unique<ClockAt>(
            [this] { return m_start.addMSecs(m_time->scheduler().now().count()); });
        m_screen = std::make_unique<ScreenFixture>();
    }

    void cleanup() {
        m_screen.reset();
        m_clock.reset();
        m_time.reset();
    }

    void framesInTenSeconds_data() {
        QTest::addColumn<bool>("withClock");
        QTest::addColumn<std::int64_t>("overlayEnd");  // the overlay that comes and goes
        QTest::addColumn<int>("frames");
        // Pictures, a weather tile and overlays that stay: nothing changes.
        QTest::newRow("nothing changes") << false << std::int64_t(1000) << 0;
        // The clock's ten new seconds alone.
        QTest::newRow("a clock") << true << std::int64_t(1000) << 10;
        // An overlay that goes at one tick: one frame for it.
        QTest::newRow("an overlay goes") << false << std::int64_t(8) << 1;
        QTest::newRow("a clock and an overlay that goes") << true << std::int64_t(8) << 11;
    }

    // Ten seconds of a steady screen draw only what the clock and the overlays'
    // windows change; the sections' ticks alone draw nothing.
    void framesInTenSeconds() {
        QFETCH(bool, withClock);
        QFETCH(std::int64_t, overlayEnd);
        QFETCH(int, frames);
        QQuickWindow* window = m_screen->open(canvasScreen(900, 300));
        QVERIFY(window);
        const auto third = withClock ? playlistOf({element(ElementType::clock, 100)})
                                     : playlistOf({element(ElementType::weather, 100)});
        m_screen->show(displayOf(
            {section(0, 0, 300, 300,
                     playlistOf(
                         {element(ElementType::picture, 100, m_pictures.path(u"red"_s, Qt::red))},
                         {overlay(u"Bienvenidos"_s, 20, 0, 1000),
                          overlay(u"Turno A-42"_s, 80, 0, overlayEnd)})),
             section(300, 0, 300, 300,
                     playlistOf({element(ElementType::weather, 100)},
                                {overlay(u"El tiempo hoy"_s, 15, 0, 1000)})),
             section(600, 0, 300, 300, third)}));
        QTRY_COMPARE(window->grabWindow().pixelColor(150, 150), QColor(Qt::red));
        advance(2s);  // the pictures decoded ahead are in; from 21:07:47.700 on

        int drawn = 0;
        const auto counter =
            connect(window, &QQuickWindow::frameSwapped, this, [&drawn] { ++drawn; });
        advance(10s);
        disconnect(counter);
        qInfo("%d frames in 10 s", drawn);
        QCOMPARE(drawn, frames);
        if (withClock) {
            QCOMPARE(
                findItem(window->contentItem(), u"clockText"_s, true)->property("text").toString(),
                u"21:07:57"_s);
        }
    }
};

QTEST_MAIN(RedrawsTest)
#include "test_redraws.moc"

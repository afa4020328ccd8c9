#include "platform/diagnostic_log.h"
#include "platform/qt_video_player.h"
#include "platform/video_frame_item.h"
#include "support/loopback_http_server.h"
#include "support/records.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"
#include "support/video_clips.h"
#include "widgets/seccion_widget.h"

#include "platform/video_frame_item.h"

#include <QAudioOutput>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kPatience = 15'000;  // ms; the first start of the media backend is slow
const QColor kClipColour(30, 200, 40);

bool isClipColour(const QColor& colour) {
    return colour.green() > 160 && colour.red() < 80 && colour.blue() < 90;
}

bool isFailureRed(const QColor& colour) {
    return colour.red() > 200 && colour.green() < 110 && colour.blue() < 110;
}

// The bar of the failure icon's exclamation mark, in the middle of a 400 x 400 section.
bool showsFailureIcon(QQuickWindow& window) {
    return isFailureRed(window.grabWindow().pixelColor(200, 200 - static_cast<int>(2 * 50.0 / 24)));
}

}  // namespace

// Sections that play real videos with the platform's media backend, in a real
// window (video is not drawn offscreen). The sections' own timers run in
// virtual time; the videos play in real time.
class SectionVideoViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    LoopbackHttpServer m_server;
    ScreenServices m_service{m_server.addressesHere()};
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ScreenFixture> m_screen;

    [[nodiscard]] QString file(const QString& name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        // 320 x 180 pictures, shown in sections of 400 x 400.
        QVERIFY(makeClip(file(u"clip.mp4"_s), kClipColour, {320, 180}, 1000ms));
        QVERIFY(writeNotAVideo(file(u"notes.mp4"_s)));
        for (const QString& name : {u"clip.mp4"_s, u"notes.mp4"_s}) {
            m_server.respond(u"/media/"_s + name,
                             ScriptedResponse::fromFile(file(name), "video/mp4"));
        }
        // Megabytes of noise, cut where the player has played a few seconds of it.
        QVERIFY(makeNoiseClip(file(u"noise.mp4"_s), {320, 180}, 10s));
        ScriptedResponse cut = ScriptedResponse::fromFile(file(u"noise.mp4"_s), "video/mp4");
        cut.cutAfter = QFile(file(u"noise.mp4"_s)).size() * 9 / 10;
        m_server.respond(u"/media/cut.mp4"_s, cut);
        ScriptedResponse silent;
        silent.stall = true;
        m_server.respond(u"/media/silent.mp4"_s, silent);
    }

    void init() {
        m_time = std::make_unique<VirtualTime>();
        m_screen = std::make_unique<ScreenFixture>(&m_service.media);
    }

    void cleanup() {
        m_screen.reset();
        m_time.reset();
    }

    void aVideoPlaysMutedStretchedOverItsSectionToItsEnd_data() {
        QTest::addColumn<std::optional<QString>>("localPath");
        QTest::newRow("local copy") << std::optional<QString>(file(u"clip.mp4"_s));
        QTest::newRow("media store over HTTP") << std::optional<QString>();
    }

    void aVideoPlaysMutedStretchedOverItsSectionToItsEnd() {
        QFETCH(std::optional<QString>, localPath);
        QQuickWindow* window = m_screen->open(canvasScreen(400, 400));
        QVERIFY(window);
        m_screen->show(
            displayOf({section(0, 0, 400, 400,
                               playlistOf({element(ElementType::video, 5, localPath, u"clip.mp4"_s),
                                           element(ElementType::clock, 5)}))}));
        const auto players = sectionPlayers(window->contentItem());
        QCOMPARE(players.size(), 1);
        SeccionWidget* section = players.first();

        QTRY_VERIFY_WITH_TIMEOUT(section->cycle()->videoController() != nullptr, kPatience);
        VideoPlayer* player = section->cycle()->videoController();
        const auto* audio = player->findChild<QAudioOutput*>();
        QVERIFY(audio);
        QCOMPARE(audio->volume(), 0.0f);

        // The 16:9 picture covers the square section: the box is stretched.
        QTRY_VERIFY_WITH_TIMEOUT(isClipColour(window->grabWindow().pixelColor(200, 200)),
                                 kPatience);
        const QImage frame = window->grabWindow();
        for (const QPoint point :
             {QPoint(3, 3), QPoint(396, 3), QPoint(3, 396), QPoint(396, 396)}) {
            QVERIFY2(isClipColour(frame.pixelColor(point)),
                     qPrintable(frame.pixelColor(point).name()));
        }
        QCOMPARE(section->cycle()->currentIndex(), 0);
        // Without a GPU the picture is made at the size it covers, stretch and all.
        if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
            const auto items = itemsOfType<VideoFrameItem>(window->contentItem());
            QCOMPARE(items.size(), 1);
            QCOMPARE(items.first()->pictureSize(), QSize(400, 400));
        }

        // At its end the section moves on; the ended player stays current.
        QTRY_COMPARE_WITH_TIMEOUT(section->cycle()->currentIndex(), 1, kPatience);
        QCOMPARE(section->cycle()->videoController(), player);
        QCOMPARE(player->position(), player->duration());
        QCOMPARE(player->duration(), VideoPlayer::Microseconds(1s));
    }

    // A playlist of one video plays it again and again, each run with a new
    // player. Every frame the window shows from the first picture on is
    // recorded; none may be black or lack the video in the section.
    void aSingleVideoLoopsWithoutAnEmptyFrame() {
        QQuickWindow* window = m_screen->open(canvasScreen(320, 180));
        QVERIFY(window);
        m_screen->show(displayOf({section(
            0, 0, 320, 180, playlistOf({element(ElementType::video, 1, file(u"clip.mp4"_s))}))}));
        SeccionWidget* section = sectionPlayers(window->contentItem()).value(0);
        QVERIFY(section);

        // Receives the recording's calls; frames still queued when the test ends go with it.
        QObject recording;
        QSet<VideoPlayer*> players;
        connect(section->cycle(), &SectionCycle::videoChanged, &recording,
                [&] { players.insert(section->cycle()->videoController()); });
        int frames = 0;
        int black = 0;
        int withoutVideo = 0;
        bool started = false;
        const auto record = [&] {
            const QImage image = window->grabWindow();
            started = started || isClipColour(image.pixelColor(160, 90));
            if (!started) {
                return;  // the first run's first picture is not there yet
            }
            ++frames;
            bool allVideo = true;
            bool allBlack = true;
            for (const QPoint point :
                 {QPoint(160, 90), QPoint(5, 5), QPoint(314, 174), QPoint(60, 140)}) {
                const QColor colour = image.pixelColor(point);
                allVideo = allVideo && isClipColour(colour);
                allBlack = allBlack && colour.lightness() < 30;
            }
            black += allBlack ? 1 : 0;
            withoutVideo += allVideo ? 0 : 1;
        };
        const auto recorder =
            connect(window, &QQuickWindow::frameSwapped, &recording, record, Qt::QueuedConnection);
        // Three hand-overs from one run to the next.
        QTRY_VERIFY_WITH_TIMEOUT(players.size() >= 4 || frames > 1000, 4 * kPatience);
        disconnect(recorder);
        qInfo("%d frames recorded over %lld runs: %d black, %d without the video", frames,
              static_cast<long long>(players.size()), black, withoutVideo);
        QCOMPARE(players.size(), 4);
        QVERIFY(frames > 25);
        // The surface draws the newest player, not the one of the first run.
        QQuickItem* surface = findItem(window->contentItem(), u"videoSurface"_s);
        QVERIFY(surface);
        QCOMPARE(surface->property("player").value<VideoPlayer*>(),
                 section->cycle()->videoController());
        QCOMPARE(black, 0);
        QCOMPARE(withoutVideo, 0);
    }

    void whatIsNotAVideoShowsTheFailureIconThenMovesOn_data() {
        QTest::addColumn<std::optional<QString>>("localPath");
        QTest::newRow("local file") << std::optional<QString>(file(u"notes.mp4"_s));
        QTest::newRow("over HTTP") << std::optional<QString>();
    }

    void whatIsNotAVideoShowsTheFailureIconThenMovesOn() {
        QFETCH(std::optional<QString>, localPath);
        QQuickWindow* window = m_screen->open(canvasScreen(400, 400));
        QVERIFY(window);
        m_screen->show(displayOf(
            {section(0, 0, 400, 400,
                     playlistOf({element(ElementType::video, 5, localPath, u"notes.mp4"_s),
                                 element(ElementType::clock, 5)}))}));
        SeccionWidget* section = sectionPlayers(window->contentItem()).value(0);
        QVERIFY(section);
        QTRY_VERIFY_WITH_TIMEOUT(section->cycle()->videoFailed(), kPatience);
        QCOMPARE(section->cycle()->videoController(), nullptr);

        // The icon, 50 across and centred: the exclamation mark's bar in the
        // middle and the ring around it, with nothing red in between.
        const double unit = 50.0 / 24;
        QTRY_VERIFY(
            isFailureRed(window->grabWindow().pixelColor(200, 200 - static_cast<int>(2 * unit))));
        const QImage frame = window->grabWindow();
        const auto at = [&](double dx, double dy) {
            return frame.pixelColor(static_cast<int>(200 + dx * unit),
                                    static_cast<int>(200 + dy * unit));
        };
        QVERIFY(isFailureRed(at(0, -9)));   // the ring, above
        QVERIFY(isFailureRed(at(9, 0)));    // the ring, right
        QVERIFY(isFailureRed(at(0, 4)));    // the dot
        QVERIFY(!isFailureRed(at(5, 0)));   // inside the ring, beside the mark
        QVERIFY(!isFailureRed(at(0, 13)));  // outside the ring
        QVERIFY(!isFailureRed(frame.pixelColor(200, 200 + 30)));

        m_time->advance(1999ms);
        QCOMPARE(section->cycle()->currentIndex(), 0);
        m_time->advance(1ms);
        QCOMPARE(section->cycle()->currentIndex(), 1);
        QVERIFY(!section->cycle()->videoFailed());
    }

    void aStoreAnswerThatBreaksOffFailsTheVideoAndMovesOn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("body cut while it plays")
            << u"cut.mp4"_s << u"falló mientras se reproducía"_s;
        QTest::newRow("no answer") << u"silent.mp4"_s << u"no se abrió en 20 s"_s;
    }

    // A video from the media store whose answer breaks off, in a cycle shorter
    // than the opening limit: the restarts keep its one player, and the section
    // shows the failure icon and reaches its next element.
    void aStoreAnswerThatBreaksOffFailsTheVideoAndMovesOn() {
        QFETCH(QString, name);
        QFETCH(QString, why);
        int made = 0;
        const InstalledHooks countedPlayers(
            PlayerHooks::videoPlayersFrom([&made](const QUrl& source) {
                ++made;
                return VideoPlayerPtr(new QtVideoPlayer(source));
            }));
        ConsoleCapture console;
        QQuickWindow* window = m_screen->open(canvasScreen(400, 400));
        QVERIFY(window);
        // Four seconds in all: the tick restarts the cycle every six.
        m_screen->show(
            displayOf({section(0, 0, 400, 400,
                               playlistOf({element(ElementType::video, 2, std::nullopt, name),
                                           element(ElementType::clock, 2)}))}));
        SeccionWidget* section = sectionPlayers(window->contentItem()).value(0);
        QVERIFY(section);
        SectionCycle* cycle = section->cycle();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/media/"_s + name) > 0, kPatience);

        if (name == u"cut.mp4"_s) {
            // It plays; the cycle restarts meanwhile, and the cut comes seconds later.
            QTRY_VERIFY_WITH_TIMEOUT(
                cycle->videoController() != nullptr && cycle->videoController()->position() > 0us,
                kPatience);
            m_time->advance(6s);
            QCOMPARE(cycle->elapsedSeconds(), 0);
            QCOMPARE(made, 1);
            QTRY_VERIFY_WITH_TIMEOUT(cycle->videoFailed(), kPatience);
        } else {
            m_time->advance(19999ms);  // restarts at 6, 12 and 18 s
            QCOMPARE(cycle->elapsedSeconds(), 1);
            QCOMPARE(made, 1);
            QVERIFY(!cycle->videoFailed());
            m_time->advance(1ms);
            QVERIFY(cycle->videoFailed());
        }
        QCOMPARE(made, 1);
        QCOMPARE(cycle->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(showsFailureIcon(*window), kPatience);
        DiagnosticLog::instance().flush();
        const QStringList reports = console.lines().filter(u"no se pudo reproducir"_s);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().startsWith(u"pantalla.video: no se pudo reproducir "_s + name +
                                            u": "_s + why),
                 qPrintable(reports.first()));

        m_time->advance(1999ms);
        QCOMPARE(cycle->currentIndex(), 0);
        m_time->advance(1ms);
        QCOMPARE(cycle->currentIndex(), 1);
        QVERIFY(!cycle->videoFailed());
        QTRY_VERIFY(findItem(window->contentItem(), u"clockText"_s) != nullptr);
    }
};

QTEST_MAIN(SectionVideoViewTest)
#include "test_section_video_view.moc"

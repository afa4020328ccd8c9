#include "platform/qt_video_player.h"
#include "platform/video_backend.h"
#include "support/loopback_http_server.h"
#include "support/screen_fixture.h"
#include "support/slow_decoder.h"
#include "support/test_environment.h"
#include "support/video_clips.h"
#include "support/video_frames.h"

#include <QAudioOutput>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How a request of the player ended, seen from a coroutine that awaited it.
struct RequestEnd {
    bool finished = false;
    QString error;
};

QCoro::Task<> track(QCoro::Task<> request, std::shared_ptr<RequestEnd> outcome) {
    try {
        co_await std::move(request);
    } catch (const VideoPlayerError& error) {
        outcome->error = QString::fromStdString(error.what());
    }
    outcome->finished = true;
}

std::shared_ptr<RequestEnd> start(QCoro::Task<> request) {
    auto outcome = std::make_shared<RequestEnd>();
    track(std::move(request), outcome);
    return outcome;
}

// One report of the player, as a listener saw it.
struct Report {
    bool initialized;
    bool playing;
    VideoPlayer::Microseconds position;
    VideoPlayer::Microseconds duration;
};

constexpr auto kClipLength = 1000ms;
const QSize kClipSize(320, 180);
const QColor kClipColour(220, 30, 30);
constexpr int kPatience = 15'000;  // ms; the first start of the media backend is slow

}  // namespace

class VideoPlayerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_clip;
    QString m_text;
    LoopbackHttpServer m_server;

    QUrl sourceFor(const QString& where, const QString& file) {
        return where == u"local"_s ? QUrl::fromLocalFile(m_folder.filePath(file))
                                   : m_server.url(u"/media/"_s + file);
    }

    // A 320 x 320 VideoSurface on `background`, shown and drawn by the scene graph under test.
    static bool showSurface(QQuickView& view, const QColor& background) {
        view.setColor(background);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl(u"qrc:/qt/qml/Pantalla/qml/VideoSurface.qml"_s));
        if (view.status() != QQuickView::Ready) {
            return false;
        }
        view.resize(320, 320);
        view.show();
        return QTest::qWaitForWindowExposed(&view) && drawsWithRendererUnderTest(&view);
    }

    static void initializeOrFail(VideoPlayer& player) {
        const auto opened = start(player.initialize());
        QTRY_VERIFY_WITH_TIMEOUT(opened->finished, kPatience);
        QCOMPARE(opened->error, QString());
    }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(initVideoBackend(), QString());  // as the player starts it
        QVERIFY(m_folder.isValid());
        m_clip = m_folder.filePath(u"clip.mp4"_s);
        QVERIFY(makeClip(m_clip, kClipColour, kClipSize, kClipLength));
        m_text = m_folder.filePath(u"notes.mp4"_s);
        QVERIFY(writeNotAVideo(m_text));
        for (const QString& file : {u"clip.mp4"_s, u"notes.mp4"_s}) {
            m_server.respond(u"/media/"_s + file,
                             ScriptedResponse::fromFile(m_folder.filePath(file), "video/mp4"));
        }
    }

    void playsMutedToItsEnd_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("local file") << u"local"_s;
        QTest::newRow("loopback HTTP") << u"http"_s;
    }

    void playsMutedToItsEnd() {
        QFETCH(QString, where);
        QtVideoPlayer player(sourceFor(where, u"clip.mp4"_s));
        QVERIFY(!player.isInitialized());

        initializeOrFail(player);
        QVERIFY(player.isInitialized());
        QCOMPARE(player.duration(), VideoPlayer::Microseconds(kClipLength));
        QCOMPARE(player.position(), 0us);
        QCOMPARE(player.naturalSize(), QSizeF(kClipSize));

        QVERIFY(start(player.setVolume(0.0))->finished);
        QVERIFY(start(player.setLooping(false))->finished);
        auto* audio = player.findChild<QAudioOutput*>();
        QVERIFY(audio);
        QCOMPARE(audio->volume(), 0.0f);

        QObject listener;
        QList<Report> reports;
        player.attachListener(&listener, [&] {
            reports.append(
                {player.isInitialized(), player.isPlaying(), player.position(), player.duration()});
        });
        const auto played = start(player.play());
        QTRY_VERIFY_WITH_TIMEOUT(played->finished, kPatience);
        QCOMPARE(played->error, QString());

        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last().position == player.duration(),
                                 kPatience);
        // Positions grow while playing, refreshed about every 100 ms, and never
        // pass the duration; the end is reported paused, exactly at the duration.
        QVERIFY(std::any_of(reports.begin(), reports.end(),
                            [](const Report& report) { return report.playing; }));
        int positionReports = 0;
        for (qsizetype i = 1; i < reports.size(); ++i) {
            QVERIFY(reports.at(i).position >= reports.at(i - 1).position);
            QVERIFY(reports.at(i).position <= reports.at(i).duration);
            positionReports +=
                reports.at(i).playing && reports.at(i).position > reports.at(i - 1).position ? 1
                                                                                             : 0;
        }
        QVERIFY2(positionReports >= 5, qPrintable(u"%1 position reports"_s.arg(positionReports)));
        QVERIFY(reports.last().initialized);
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.position(), player.duration());
        QVERIFY(player.picture().isValid());
        QCOMPARE(player.picture().size(), kClipSize);

        // Playing again from the end starts over from the beginning.
        reports.clear();
        QVERIFY(start(player.play())->finished);
        QVERIFY(player.position() < player.duration());
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying() && player.position() == player.duration(),
                                 kPatience);

        player.detachListener(&listener);
        player.detachListener(&listener);  // not attached: nothing happens
        QVERIFY(!player.hasListener(&listener));
    }

    void whatIsNotAVideoFailsToInitialise_data() {
        QTest::addColumn<QUrl>("source");
        QTest::newRow("local text file") << QUrl::fromLocalFile(m_text);
        QTest::newRow("missing local file")
            << QUrl::fromLocalFile(m_folder.filePath(u"gone.mp4"_s));
        QTest::newRow("text over HTTP") << m_server.url(u"/media/notes.mp4"_s);
        QTest::newRow("missing on the server") << m_server.url(u"/media/gone.mp4"_s);
    }

    void whatIsNotAVideoFailsToInitialise() {
        QFETCH(QUrl, source);
        QtVideoPlayer player(source);
        const auto opened = start(player.initialize());
        QTRY_VERIFY_WITH_TIMEOUT(opened->finished, kPatience);
        QVERIFY(!opened->error.isEmpty());
        QVERIFY(!player.isInitialized());
        QCOMPARE(player.duration(), 0us);
    }

    void releaseIsFinalAndFailsWhatIsPending() {
        QtVideoPlayer player(QUrl::fromLocalFile(m_clip));
        const auto opened = start(player.initialize());
        QVERIFY(!opened->finished);
        player.release();
        QVERIFY(opened->finished);
        QVERIFY(!opened->error.isEmpty());
        QVERIFY(player.isReleased());
        player.release();  // a second release does nothing
        const auto again = start(player.play());
        QVERIFY(again->finished);
        QVERIFY(!again->error.isEmpty());
    }

    // A decoder that starts slowly, as one does at 2160p on two cores, hands its
    // first frames over late: they are all shown, late, none dropped. Past the
    // first two seconds late frames are dropped again, so a video the machine
    // cannot decode in time keeps to its clock rather than falling behind it.
    void aSlowStartLosesNoFrameAndASlowVideoKeepsTime() {
        // Full HD, so that the pipeline's own queue holds only a few frames ahead.
        const QString clip = m_folder.filePath(u"four-seconds.mp4"_s);
        QVERIFY(makeClip(clip, kClipColour, QSize(1920, 1080), 4000ms));  // 100 frames of 40 ms
        // The frames due from 0.4 to 0.8 s each take 70 ms, which puts them about a
        // tenth of a second late (a sink that reports lateness drops several).
        // From 3 s on, every frame takes three times its length.
        const SlowDecoder slow([](std::chrono::milliseconds time) {
            return time >= 400ms && time < 800ms ? 70ms : time >= 3000ms ? 120ms : 0ms;
        });
        QtVideoPlayer player(QUrl::fromLocalFile(clip));
        QSet<qint64> shown;  // the start times of the pictures handed over, in µs
        connect(&player, &VideoPlayer::pictureChanged, this,
                [&] { shown.insert(player.picture().startTime()); });
        initializeOrFail(player);
        QVERIFY(start(player.play())->finished);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() == player.duration(), kPatience);

        const auto shownWithin = [&](qint64 from, qint64 to) {
            return std::count_if(shown.begin(), shown.end(),
                                 [&](qint64 time) { return time >= from && time < to; });
        };
        QCOMPARE(shownWithin(0, 2'000'000), 50);
        const auto lastSecond = shownWithin(3'000'000, 4'000'000);
        QVERIFY2(lastSecond < 20, qPrintable(u"%1 of 25 shown"_s.arg(lastSecond)));
    }

    // The surface fits the picture in its box with the aspect ratio kept, centred,
    // and leaves the bands transparent.
    void drawsThePictureFittedInItsBox() {
        QQuickView view;
        QVERIFY(showSurface(view, Qt::blue));

        QtVideoPlayer player(QUrl::fromLocalFile(m_clip));
        initializeOrFail(player);
        view.rootObject()->setProperty("player", QVariant::fromValue(&player));
        QVERIFY(start(player.play())->finished);
        QTRY_VERIFY_WITH_TIMEOUT(player.picture().isValid(), kPatience);

        // 320 × 180 in a 320 × 320 box: bands of 70 above and below.
        QTRY_VERIFY_WITH_TIMEOUT(view.grabWindow().pixelColor(160, 160).red() > 180, kPatience);
        const QImage frame = view.grabWindow();
        const QColor middle = frame.pixelColor(160, 160);
        QVERIFY2(middle.green() < 80 && middle.blue() < 80, qPrintable(middle.name()));
        QCOMPARE(frame.pixelColor(160, 30), QColor(Qt::blue));
        QCOMPARE(frame.pixelColor(160, 290), QColor(Qt::blue));
        QVERIFY(frame.pixelColor(5, 80).red() > 180);
        QVERIFY(frame.pixelColor(315, 240).red() > 180);
    }

    // Every sample layout a decoder hands over is drawn in its colours, fitted
    // with the bands left transparent, under each scene graph.
    void drawsEachDecodedLayoutInItsColours_data() {
        QTest::addColumn<QString>("pixelFormat");
        QTest::newRow("4:2:0") << u"yuv420p"_s;
        QTest::newRow("4:2:2") << u"yuv422p"_s;
        QTest::newRow("4:4:4") << u"yuv444p"_s;
        QTest::newRow("4:2:0, 10 bits") << u"yuv420p10le"_s;
    }

    void drawsEachDecodedLayoutInItsColours() {
        QFETCH(QString, pixelFormat);
        const std::array<QColor, 4> colours = {QColor(220, 30, 30), QColor(30, 200, 40),
                                               QColor(40, 60, 210), QColor(200, 200, 200)};
        const QString clip = m_folder.filePath(pixelFormat + u".mp4"_s);
        QVERIFY(makeQuadrantClip(clip, colours, kClipSize, kClipLength, pixelFormat));
        QQuickView view;
        QVERIFY(showSurface(view, Qt::magenta));

        QtVideoPlayer player(QUrl::fromLocalFile(clip));
        initializeOrFail(player);
        view.rootObject()->setProperty("player", QVariant::fromValue(&player));
        QVERIFY(start(player.play())->finished);

        // 320 x 180 in 320 x 320: the quadrants' middles, bands of 70 above and below.
        const QPoint middles[4] = {{80, 115}, {240, 115}, {80, 205}, {240, 205}};
        const auto faults = [&](const QImage& frame) {
            QString found;
            for (int i = 0; i < 4; ++i) {
                const QColor seen = frame.pixelColor(middles[i]);
                if (!colourNear(seen, colours.at(std::size_t(i)), 12)) {
                    found += seen.name() + u" for "_s + colours.at(std::size_t(i)).name() + u"; "_s;
                }
            }
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(faults(view.grabWindow()).isEmpty(), kPatience);
        const QImage frame = view.grabWindow();
        QVERIFY2(faults(frame).isEmpty(), qPrintable(faults(frame)));
        for (const QPoint band :
             {QPoint(160, 30), QPoint(5, 68), QPoint(315, 252), QPoint(160, 290)}) {
            QCOMPARE(frame.pixelColor(band), QColor(Qt::magenta));
        }
    }
};

QTEST_MAIN(VideoPlayerTest)
#include "test_video_player.moc"

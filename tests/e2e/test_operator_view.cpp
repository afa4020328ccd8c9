// The operator's view of the real player, full screen on a bare X server
// against a content service on the loopback: the play records, the status
// and pantalla-status's verdict, the metrics file, and the picture of the screen.
#include "models/shown_turn.h"
#include "services/play_records.h"
#include "support/display_documents.h"
#include "support/loopback_http_server.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/process_run.h"
#include "support/prometheus_text.h"
#include "support/x_server.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

#include <signal.h>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kSectionA = u"s-0-0"_s;
const QString kSectionB = u"s-960-0"_s;

// How far a turn's recorded length may be from its element's duration, on the
// player's own steady clock. The length is the lateness of one Qt timer: a
// frame or two at 60 Hz for the typical turn (the median), and for the
// occasional late one on a loaded two-core machine under ASan, where a frame
// of the software renderer can hold the GUI thread, a few frames more.
constexpr qint64 kTypicalSlackMs = 34;
constexpr qint64 kWorstSlackMs = 300;

ScriptedResponse mediaOf(const QByteArray& body, const QByteArray& contentType) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

std::vector<ShownTurn> turnsOf(const std::vector<ShownTurn>& turns, const QString& section,
                               const QString& element) {
    std::vector<ShownTurn> found;
    std::ranges::copy_if(turns, std::back_inserter(found), [&](const ShownTurn& turn) {
        return turn.sectionId == section && turn.elementId == element;
    });
    return found;
}

}  // namespace

class OperatorViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    static ProcessRun status(PlayerProcess& player, const QStringList& arguments = {}) {
        return runProcess(qEnvironmentVariable("PANTALLA_STATUS"), arguments, {},
                          player.environment(), 60s);
    }

    static PrometheusText metrics(const QString& file) {
        QFile text(file);
        return PrometheusText::parse(text.open(QIODevice::ReadOnly) ? text.readAll()
                                                                    : QByteArray());
    }

private Q_SLOTS:
    // Section A: red 2 s, blue 3 s. Section B: a video that cannot play (a
    // cached file that is no video), then green 2 s.
    void theOperatorSeesWhatTheScreenDoes() {
        LoopbackHttpServer service;
        for (const auto& [name, colour] : {std::pair{u"red.png"_s, QColor(220, 30, 30)},
                                           std::pair{u"blue.png"_s, QColor(30, 60, 220)},
                                           std::pair{u"green.png"_s, QColor(30, 180, 60)}}) {
            service.respond(u"/media/"_s + name, mediaOf(pngOf(colour, 32), "image/png"));
        }
        service.respond(u"/media/broken.mp4"_s, mediaOf(QByteArray(4096, 'x'), "video/mp4"));
        const QByteArray document = documentOf(
            {sectionOf(0, 0, 960, 1080,
                       {pictureElement(u"red.png"_s, 2), pictureElement(u"blue.png"_s, 3)}),
             sectionOf(960, 0, 960, 1080,
                       {videoElement(u"broken.mp4"_s, 4), pictureElement(u"green.png"_s, 2)})});
        service.respond(u"/device/lobby/devices"_s, ScriptedResponse::json(document));

        XServer server(XServer::Kind::Xvfb, QSize(640, 360));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        PlayerProcess player(server, service.url(u"/"_s));
        QVERIFY(QDir().mkpath(path(u"textfile"_s)));
        const QString metricsFile = path(u"textfile/pantalla.prom"_s);
        player.environment().insert(u"PANTALLA_METRICS_FILE"_s, metricsFile);
        player.environment().insert(u"XDG_STATE_HOME"_s, path(u"state"_s));
        const QString plays = path(u"state/pantalla/plays"_s);
        QSettings(player.environment().value(u"XDG_CONFIG_HOME"_s) + u"/pantalla/pantalla.ini"_s,
                  QSettings::IniFormat)
            .setValue(u"display_id"_s, u"lobby"_s);
        QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));

        // Five turns of blue: five cycles of section A, two or more of B.
        std::vector<ShownTurn> turns;
        const bool cycled = waitFor(
            [&] {
                turns = PlayRecords::read(plays).turns;
                return turnsOf(turns, kSectionA, u"e-blue.png"_s).size() >= 5 &&
                       turnsOf(turns, kSectionB, u"e-green.png"_s).size() >= 2;
            },
            120s);
        QVERIFY2(cycled, qPrintable(player.output()));

        // The timed turns last their durations, on the player's own clock.
        std::vector<qint64> deviations;
        for (const auto& [section, element, seconds] :
             {std::tuple{kSectionA, u"e-red.png"_s, 2}, std::tuple{kSectionA, u"e-blue.png"_s, 3},
              std::tuple{kSectionB, u"e-green.png"_s, 2}}) {
            for (const ShownTurn& turn : turnsOf(turns, section, element)) {
                QCOMPARE(turn.end, TurnEnd::Played);
                QCOMPARE(elementTypeName(turn.kind), elementTypeName(ElementType::picture));
                const qint64 deviation = std::abs(turn.shown.count() - seconds * 1000);
                QVERIFY2(deviation <= kWorstSlackMs,
                         qPrintable(u"%1 shown %2 ms"_s.arg(element).arg(turn.shown.count())));
                deviations.push_back(deviation);
            }
        }
        std::ranges::sort(deviations);
        const qint64 median = deviations[deviations.size() / 2];
        qInfo("%zu timed turns: median deviation %lld ms, largest %lld ms", deviations.size(),
              static_cast<long long>(median), static_cast<long long>(deviations.back()));
        QVERIFY(median <= kTypicalSlackMs);
        // Each element of a section is shown once a cycle.
        const auto reds = turnsOf(turns, kSectionA, u"e-red.png"_s).size();
        const auto blues = turnsOf(turns, kSectionA, u"e-blue.png"_s).size();
        QVERIFY2(reds == blues || reds == blues + 1,
                 qPrintable(u"%1 red, %2 blue"_s.arg(reds).arg(blues)));
        // The video that cannot play is recorded as failed, with why.
        const auto videos = turnsOf(turns, kSectionB, u"e-broken.mp4"_s);
        QVERIFY(videos.size() >= 2);
        for (const ShownTurn& video : videos) {
            QCOMPARE(video.end, TurnEnd::Failed);
            QCOMPARE(elementTypeName(video.kind), elementTypeName(ElementType::video));
            QCOMPARE(video.medium, u"broken.mp4"_s);
            QVERIFY(!video.reason.isEmpty());
        }

        // Playing, with a load a moment ago.
        const ProcessRun playing = status(player);
        QVERIFY2(playing.exitCode == 0, playing.out.constData());
        QVERIFY(playing.out.contains("reproduciendo"));

        // The picture the player answers is the screen, while the screen holds still.
        QImage picture;
        QImage screen;
        bool steady = false;
        for (int attempt = 0; attempt < 20 && !steady; ++attempt) {
            const QImage before = server.grab();
            const ProcessRun shot = status(player, {u"--screenshot"_s, path(u"shot.png"_s)});
            QVERIFY2(shot.exitCode == 0, shot.err.constData());
            screen = server.grab();
            picture = QImage(path(u"shot.png"_s));
            steady = differingShare(before, screen, 0) == 0.0;
        }
        QVERIFY2(steady, "the screen never held still through a screenshot");
        QCOMPARE(picture.size(), screen.size());
        const double share = differingShare(picture, screen);
        qInfo("screenshot: %.4f%% of pixels differ at all, %.4f%% by more than 32",
              differingShare(picture, screen, 0) * 100, share * 100);
        QVERIFY2(share <= 0.005, qPrintable(u"%1% of the pixels differ"_s.arg(share * 100)));

        const PrometheusText early = metrics(metricsFile);
        QVERIFY2(early.failure.isEmpty(), qPrintable(early.failure));
        QCOMPARE(early.samples.value(u"pantalla_up"_s), 1.0);

        // The service stops answering: at the next refresh the screen plays on, degraded.
        service.setDown(true);
        ProcessRun degraded;
        QVERIFY2(waitFor(
                     [&] {
                         degraded = status(player);
                         return degraded.exitCode == 1;
                     },
                     150s),
                 degraded.out.constData());
        QVERIFY(degraded.out.contains("falló"));

        // Fifteen seconds on, the metrics moved with the player.
        PrometheusText later;
        QVERIFY(waitFor(
            [&] {
                later = metrics(metricsFile);
                return later.samples.value(u"pantalla_load_failures_total"_s) >= 1;
            },
            60s));
        QVERIFY2(later.failure.isEmpty(), qPrintable(later.failure));
        QCOMPARE(later.types.value(u"pantalla_elements_shown_total"_s), u"counter"_s);
        QVERIFY(later.samples.value(u"pantalla_elements_shown_total"_s) >
                early.samples.value(u"pantalla_elements_shown_total"_s));
        QVERIFY(later.samples.value(u"pantalla_video_failures_total"_s) >= 2);
        QVERIFY(later.samples.value(u"pantalla_loads_total"_s) >= 1);
        QCOMPARE(later.samples.value(u"pantalla_media_downloads_total"_s), 4.0);
        QVERIFY(later.samples.value(u"pantalla_media_download_bytes_total"_s) > 4096);
        QVERIFY(later.samples.value(u"pantalla_cache_bytes"_s) > 4096);
        QCOMPARE(later.samples.value(u"pantalla_state{state=\"playing\"}"_s), 1.0);
        QVERIFY(later.samples.value(u"pantalla_last_successful_load_timestamp_seconds"_s) > 1.6e9);

        // Stopped, it says so: nothing plays.
        QVERIFY(player.stop(SIGTERM));
        QCOMPARE(status(player).exitCode, 2);
        QCOMPARE(metrics(metricsFile).samples.value(u"pantalla_up"_s), 0.0);
    }
};

QTEST_MAIN(OperatorViewTest)
#include "test_operator_view.moc"

#include "platform/diagnostic_log.h"
#include "platform/message_handler.h"
#include "platform/pending_pictures.h"
#include "platform/wall_clock.h"
#include "services/media_cache.h"
#include "support/display_documents.h"
#include "support/fake_video_player.h"
#include "support/loopback_http_server.h"
#include "support/player_in_process.h"
#include "support/process_figures.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <limits>

#include <vector>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kDocumentPath = u"/device/soak/devices"_s;
constexpr auto kVariantLength = 5min;  // how long each document stays
constexpr auto kVideoLength = 4s;
// Qt keeps decoded pictures no item shows up to a limit in bytes: pictures of
// some size reach it within the hour, tiny ones would pile up under it for days.
constexpr int kPictureSide = 256;  // each video's length as its player reports it
// What the heap may hold more after the last hour than after the first: a
// margin for where the hour ends (the floor swings by up to 200 KiB from one
// hour to the next, either way, over runs of six hours that did not grow), and
// what stays for each new picture name (about 3 KiB in Qt's own records;
// twelve names an hour).
constexpr std::size_t kHeapMargin = 256 * 1024;
constexpr std::size_t kHeapPerHour = 40 * 1024;
constexpr int kOpenFilesMargin = 2;

QString pictureName(int number) {
    return u"p%1.png"_s.arg(number);
}

// The documents the service sends in turn, one every five minutes, so an hour
// holds the same mix each time: sections added and removed, playlists made
// shorter and longer, the template turned, videos, tiles and overlays. Variant
// `n` also names a picture of its own, so new media arrive all day long.
QByteArray variant(int n) {
    const QString first = pictureName(n);
    const QString second = pictureName(n + 1);
    switch (n % 4) {
        case 0:
            return documentOf(
                {sectionOf(0, 0, 100, 100, {pictureElement(first, 5), pictureElement(second, 5)}),
                 sectionOf(100, 0, 100, 100, {clockElement(10)})});
        case 1:
            return documentOf({sectionOf(0, 0, 100, 60,
                                         {videoElement(u"clip.mp4"_s, 3), pictureElement(first, 4),
                                          videoElement(u"clip.mp4"_s, 3)},
                                         {overlayAt(50, 30, 0, 6, u"Bienvenidos"_s)}),
                               sectionOf(0, 60, 100, 40, {weatherElement(7), clockElement(7)}),
                               sectionOf(100, 0, 100, 100, {pictureElement(second, 3)})},
                              true);
        case 2:
            return documentOf({sectionOf(0, 0, 200, 100, {pictureElement(first, 2)},
                                         {overlayAt(100, 50, 1, 2, u"Turno"_s)})});
        default:
            return documentOf(
                {sectionOf(0, 0, 50, 100, {videoElement(u"clip.mp4"_s, 5)}),
                 sectionOf(50, 0, 50, 100,
                           {pictureElement(first, 1), pictureElement(second, 1), clockElement(1)}),
                 sectionOf(100, 0, 50, 100, {clockElement(6)}),
                 sectionOf(150, 0, 50, 100, {pictureElement(second, 2), weatherElement(2)})});
    }
}

// What one hour left behind.
struct HourFigures {
    std::size_t heapBytes = 0;
    int fileDescriptors = 0;
    int consoleLines = 0;   // written during the hour
    int mediaRequests = 0;  // during the hour
};

}  // namespace

// A long stretch of the player's life in virtual time: a tick every second,
// turns of every section, a refresh every minute with a document that changes
// every five, videos handed over through fake players, media downloaded from a
// store on the loopback. After each hour the heap, the open files and the
// console's output are the same as after the first. PANTALLA_SOAK_HOURS sets
// the length (2 unless given; the benchmarks run a whole day).
class SoakTest : public QObject {
    Q_OBJECT

private:
    PrivateTmpDir m_tmp;
    std::unique_ptr<VirtualTime> m_time;
    std::unique_ptr<ClockAt> m_clock;
    QDateTime m_start;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<FakeVideoPlayers> m_videos;
    std::unique_ptr<PlayerInProcess> m_player;
    int m_consoleLines = 0;
    int m_mediaRequestsForgotten = 0;  // requests of pictures the store forgot
    LogOutput::Sink m_previousSink;
    // Videos playing, each with the virtual time it started at.
    std::vector<std::pair<QPointer<FakeVideoPlayer>, std::chrono::milliseconds>> m_playing;

    [[nodiscard]] std::chrono::milliseconds now() const { return m_time->scheduler().now(); }

    int mediaRequests() const {
        return m_mediaRequestsForgotten + m_server->totalRequests() -
               m_server->requestCount(kDocumentPath);
    }

    // Plays every video the way a media backend would: it opens at once, plays
    // muted for its length and ends.
    void playVideos() {
        for (const QPointer<FakeVideoPlayer>& player : m_videos->made()) {
            if (player && player->isPending(FakeVideoPlayer::Request::Initialize)) {
                player->startPlaying(kVideoLength);
                m_playing.emplace_back(player, now());
            }
        }
        for (auto& [player, started] : m_playing) {
            if (player && now() - started >= kVideoLength) {
                player->reachEnd();
                player = nullptr;
            }
        }
        std::erase_if(m_playing, [](const auto& entry) { return entry.first.isNull(); });
        m_videos->forgetGone();
    }

    // One virtual second; a refresh's load is waited for until its end.
    bool tick() {
        const bool refreshes = (now() + 1s) % 60s == 0ms;
        QSignalSpy ended(m_player->holder(), &DisplayProvider::changed);
        m_time->advance(1s);
        playVideos();
        QCoreApplication::processEvents();
        // Virtual time stands still while pictures decode, so that the hours
        // play alike however busy the machine is.
        if (!QTest::qWaitFor([&] { return !anyPicturePending(m_player->window()->contentItem()); },
                             20000)) {
            qWarning() << "pictures at" << now().count() / 1000 << "s did not decode";
            return false;
        }
        if (refreshes && !QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000)) {
            qWarning() << "the refresh at" << now().count() / 1000 << "s did not end";
            return false;
        }
        if (refreshes && m_player->holder()->hasError()) {
            qWarning() << "the refresh at" << now().count() / 1000
                       << "s failed:" << m_player->holder()->errorMessageText();
            return false;
        }
        if (now() % kVariantLength == 0ms) {
            serveVariant(static_cast<int>(now() / kVariantLength));
        }
        return true;
    }

    // Serves variant `n` and its pictures; the store forgets the picture no
    // document names any more, so its own records do not grow with the day.
    void serveVariant(int n) {
        for (const int number : {n, n + 1}) {
            ScriptedResponse picture;
            picture.body = pngOf(QColor::fromHsv(number * 37 % 360, 200, 220), kPictureSide);
            picture.etag = '"' + QByteArray::number(number) + '"';
            m_server->respond(u"/media/"_s + pictureName(number), picture);
        }
        if (n >= 2) {
            m_mediaRequestsForgotten += m_server->requestCount(u"/media/"_s + pictureName(n - 2));
            m_server->forget(u"/media/"_s + pictureName(n - 2));
        }
        m_server->respond(kDocumentPath, ScriptedResponse::json(variant(n)));
    }

    static int soakHours() {
        bool ok = false;
        const int hours = qEnvironmentVariableIntValue("PANTALLA_SOAK_HOURS", &ok);
        return ok && hours >= 2 ? hours : 2;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tmp.filePath(u"no-bus"_s).toUtf8());
        installMessageHandler(ForeignMessages::forward);
        m_previousSink = LogOutput::standardOutput().installSink(
            [this](const LogLine& /*line*/) { ++m_consoleLines; });
        m_time = std::make_unique<VirtualTime>();
        m_start = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
        m_clock = std::make_unique<ClockAt>([this] { return m_start.addMSecs(now().count()); });
        m_server = std::make_unique<LoopbackHttpServer>();
        m_server->setKeepAlive(true);
        ScriptedResponse clip;
        clip.body = QByteArray(64 * 1024, 'v');
        m_server->respond(u"/media/clip.mp4"_s, clip);
        serveVariant(0);
        m_videos = std::make_unique<FakeVideoPlayers>();
        LocalStorageUtil::relocate(m_tmp.filePath(u"store.ini"_s));
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"soak"_s)).value);
        m_player = std::make_unique<PlayerInProcess>(m_server->addressesHere(), QSize(320, 160));
    }

    void cleanupTestCase() {
        m_player.reset();
        m_videos.reset();
        m_server.reset();
        DiagnosticLog::instance().flush();
        m_clock.reset();
        m_time.reset();
        LogOutput::standardOutput().installSink(std::move(m_previousSink));
        LocalStorageUtil::relocate({});
    }

    void hourAfterHourNothingGrows() {
        QVERIFY(m_player->start());
        QTRY_COMPARE_WITH_TIMEOUT(m_player->home()->view(), HomeScreen::View::Canvas, 20000);
        // The first document's five minutes write a few hundred lines fewer than the
        // same document later (every element's first turn waits for its media); the
        // hours are counted from the next document on, so that they compare alike.
        for (auto second = 0s; second < kVariantLength; second += 1s) {
            QVERIFY(tick());
        }

        const int hours = soakHours();
        std::vector<HourFigures> figures;
        for (int hour = 1; hour <= hours; ++hour) {
            const int linesBefore = m_consoleLines;
            const int requestsBefore = mediaRequests();
            // The heap's floor over the hour's last minute: a refresh or a transfer
            // under way at one moment is no growth, while a leak raises the floor.
            std::size_t heapFloor = std::numeric_limits<std::size_t>::max();
            for (int second = 0; second < 3600; ++second) {
                QVERIFY(tick());
                if (second >= 3600 - 60) {
                    DiagnosticLog::instance().flush();
                    // Qt keeps pictures no item shows, up to a limit in bytes, and lets
                    // them go on real-time timers of its own: how many it holds at a
                    // moment depends on how fast the machine ran the hour, not on
                    // growth. They are let go of before each look.
                    m_player->window()->releaseResources();
                    QCoreApplication::processEvents();
                    heapFloor = std::min(heapFloor, heapBytesInUse());
                }
            }
            figures.push_back({heapFloor, openFileDescriptors(), m_consoleLines - linesBefore,
                               mediaRequests() - requestsBefore});
        }

        qInfo("hour   heap KiB   open files   console lines   media requests");
        for (std::size_t hour = 0; hour < figures.size(); ++hour) {
            const HourFigures& seen = figures[hour];
            qInfo("%4zu %10zu %12d %15d %16d", hour + 1, seen.heapBytes / 1024,
                  seen.fileDescriptors, seen.consoleLines, seen.mediaRequests);
        }
        const HourFigures& first = figures.front();
        const HourFigures& last = figures.back();
        const std::size_t bound = kHeapMargin + kHeapPerHour * static_cast<std::size_t>(hours - 1);
        qInfo("heap after hour %d less after hour 1: %lld KiB (bound %zu KiB)", hours,
              (static_cast<long long>(last.heapBytes) - static_cast<long long>(first.heapBytes)) /
                  1024,
              bound / 1024);
        QCOMPARE_LE(last.heapBytes, first.heapBytes + bound);
        // A connection or a temporary file may be open at the moment of reading.
        QCOMPARE_LE(qAbs(last.fileDescriptors - first.fileDescriptors), kOpenFilesMargin);
        // The same documents each hour: the same turns, each with its line.
        for (const HourFigures& seen : figures) {
            QVERIFY2(qAbs(seen.consoleLines - first.consoleLines) <= first.consoleLines / 50,
                     qPrintable(u"%1 lines in an hour, %2 in the first"_s.arg(seen.consoleLines)
                                    .arg(first.consoleLines)));
        }
        QCOMPARE_GT(last.mediaRequests, 0);      // new pictures still arrive
        QCOMPARE_LE(m_videos->unreleased(), 2);  // at most one per section with videos
    }
};

QTEST_MAIN(SoakTest)
#include "test_soak.moc"

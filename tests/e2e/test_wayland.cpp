#include "support/display_documents.h"
#include "support/loopback_http_server.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/qr_reader.h"
#include "support/wayland_compositor.h"
#include "support/x_server.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

#include <signal.h>

using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor kRed(220, 30, 40);

bool near(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) < 24 &&
           std::abs(qGreen(pixel) - colour.green()) < 24 &&
           std::abs(qBlue(pixel) - colour.blue()) < 24;
}

WaylandCompositor::Kind kindNamed(const QString& name) {
    return name == u"cage"_s ? WaylandCompositor::Kind::Cage : WaylandCompositor::Kind::Sway;
}

}  // namespace

// The real player as it is deployed (full screen, no PANTALLA_WINDOW) on a Wayland
// compositor without X, as a kiosk runs it: seen from outside through the
// compositor's screenshots (grim) and its idle reports (swayidle).
//
// Every screenshot of cage 0.1.4's headless output is black, whatever the client
// (sway, on the same wlroots and the same software renderer, shows the player
// right), so what the screen shows is checked under sway, whose output can also
// change size; cage, the kiosk compositor, runs the start and the idle checks.
class WaylandTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LoopbackHttpServer> m_service;
    QString m_lastQrCodes;

    // The display identifier in the pairing address shown as a QR code in `screen`.
    QString pairingIdIn(const QImage& screen) {
        const QRegularExpression pairing(
            u"^"_s + QRegularExpression::escape(m_service->address(u"/device/"_s)) +
            u"([0-9a-f-]{36})/new$"_s);
        m_lastQrCodes = QString::fromUtf8(readQrCodes(screen)).trimmed();
        return pairing.match(m_lastQrCodes).captured(1);
    }

    // The player, a native client of `compositor` (only WAYLAND_DISPLAY set).
    std::unique_ptr<PlayerProcess> startPlayer(const WaylandCompositor& compositor) {
        auto player = std::make_unique<PlayerProcess>(
            compositor.environment(QProcessEnvironment::systemEnvironment()),
            m_service->url(u"/"_s));
        // The client's side of the protocol, to tell a native client from an X one.
        player->environment().insert(u"WAYLAND_DEBUG"_s, u"client"_s);
        return player->start(qEnvironmentVariable("PANTALLA_BINARY")) ? std::move(player) : nullptr;
    }

    // Waits until `compositor`'s whole output shows the pairing view; the identifier.
    QString waitForPairingView(const WaylandCompositor& compositor, PlayerProcess& player) {
        QString id;
        waitFor(
            [&] {
                const QImage screen = compositor.grab();
                id = cornersPainted(screen) ? pairingIdIn(screen) : QString();
                return !id.isEmpty();
            },
            60s);
        if (id.isEmpty()) {
            qWarning().noquote() << player.output().right(3000);
        }
        return id;
    }

private Q_SLOTS:
    void init() { m_service = std::make_unique<LoopbackHttpServer>(); }
    void cleanup() { m_service.reset(); }

    // The default start under sway: the player covers the output, the pairing QR
    // code reads right, and once content is assigned it shows, up to the corners.
    void coversTheOutputAndShowsContent() {
        WaylandCompositor compositor(WaylandCompositor::Kind::Sway);
        if (!compositor.failure().isEmpty()) {
            QSKIP(qPrintable(u"no compositor: "_s + compositor.failure()));
        }
        const QSize output = compositor.grab().size();
        QVERIFY(!output.isEmpty());
        QVERIFY(readQrCodes(compositor.grab()).isEmpty());  // nothing shown before the player

        const auto player = startPlayer(compositor);
        QVERIFY(player);
        const QString id = waitForPairingView(compositor, *player);
        QVERIFY2(!id.isEmpty(), qPrintable(m_lastQrCodes));
        QVERIFY(player->output().contains(u"xdg_toplevel"_s));  // native, not through X

        ScriptedResponse picture;
        picture.headers = {{"Content-Type", "image/png"}};
        picture.body = pngOf(kRed, 64);
        m_service->respond(u"/media/red.png"_s, picture);
        m_service->respond(u"/device/"_s + id + u"/devices"_s,
                           ScriptedResponse::json(documentOf(
                               {sectionOf(0, 0, 1920, 1080, {pictureElement(u"red.png"_s, 60)})})));
        QImage screen;
        QVERIFY2(waitFor(
                     [&] {
                         screen = compositor.grab();
                         return eachCorner(screen, [](QRgb pixel) { return near(pixel, kRed); });
                     },
                     60s),
                 qPrintable(player->output().right(3000)));
        QCOMPARE(screen.size(), output);
        QVERIFY(near(screen.pixel(screen.width() / 2, screen.height() / 2), kRed));

        QVERIFY(player->stop(SIGTERM));
        QCOMPARE(player->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(player->process().exitCode(), 0);
    }

    void followsTheOutputSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller") << QSize(1024, 768);
        QTest::newRow("larger") << QSize(1920, 1080);
    }

    void followsTheOutputSize() {
        QFETCH(QSize, size);
        WaylandCompositor compositor(WaylandCompositor::Kind::Sway);
        if (!compositor.failure().isEmpty()) {
            QSKIP(qPrintable(u"no compositor: "_s + compositor.failure()));
        }
        const auto player = startPlayer(compositor);
        QVERIFY(player);
        QVERIFY2(!waitForPairingView(compositor, *player).isEmpty(), qPrintable(m_lastQrCodes));

        QVERIFY(compositor.setOutputSize(size));
        // Painted again at the new size, up to its corners, the code still readable.
        QImage screen;
        QVERIFY(waitFor(
            [&] {
                screen = compositor.grab();
                return screen.size() == size && cornersPainted(screen) &&
                       !pairingIdIn(screen).isEmpty();
            },
            30s));
    }

    void waylandFirstWhereXIsThereToo_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("onWayland");
        QTest::newRow("left to the player") << QString() << true;
        QTest::newRow("QT_QPA_PLATFORM=xcb") << u"xcb"_s << false;
    }

    // A compositor that also offers X (DISPLAY beside WAYLAND_DISPLAY, as cage and
    // labwc with XWayland do): the player is the compositor's native client,
    // unless QT_QPA_PLATFORM says otherwise.
    void waylandFirstWhereXIsThereToo() {
        QFETCH(QString, platform);
        QFETCH(bool, onWayland);
        WaylandCompositor compositor(WaylandCompositor::Kind::Cage);
        if (!compositor.failure().isEmpty()) {
            QSKIP(qPrintable(u"no compositor: "_s + compositor.failure()));
        }
        XServer x(XServer::Kind::Xvfb, QSize(640, 480));  // stands in for XWayland
        QVERIFY2(x.failure().isEmpty(), qPrintable(x.failure()));
        QProcessEnvironment both = compositor.environment(QProcessEnvironment::systemEnvironment());
        both.insert(u"DISPLAY"_s, x.display());
        if (!platform.isEmpty()) {
            both.insert(u"QT_QPA_PLATFORM"_s, platform);
        }
        PlayerProcess player(both, m_service->url(u"/"_s));
        player.environment().insert(u"WAYLAND_DEBUG"_s, u"client"_s);
        QSignalSpy requests(m_service.get(), &LoopbackHttpServer::requestReceived);
        QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));
        QVERIFY2(waitFor([&] { return requests.size() > 0; }, 60s),
                 qPrintable(player.output().right(3000)));

        const auto onX = [&] {
            const QList<XServer::TopLevel> windows = x.topLevels();
            return std::any_of(windows.cbegin(), windows.cend(), [](const XServer::TopLevel& w) {
                return w.viewable && w.title == u"Pantalla de Sala de Espera"_s;
            });
        };
        QCOMPARE(player.output().contains(u"xdg_toplevel"_s), onWayland);
        QCOMPARE(player.output().contains(u".create_inhibitor("_s), onWayland);
        QCOMPARE(onX(), !onWayland);
    }

    void keepsTheCompositorAwake_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("signal");
        QTest::newRow("cage, asked to stop") << u"cage"_s << int(SIGTERM);
        QTest::newRow("cage, killed") << u"cage"_s << int(SIGKILL);
        QTest::newRow("sway, asked to stop") << u"sway"_s << int(SIGTERM);
    }

    // The default start: the window takes the output's size. With the seat due to
    // go idle after 2 s without input, the compositor never reports it idle while
    // the player runs, and does once the player has ended, killed or not: the
    // inhibitor goes with the player's connection.
    void keepsTheCompositorAwake() {
        QFETCH(QString, name);
        QFETCH(int, signal);
        constexpr auto kTimeout = 2s;
        WaylandCompositor compositor(kindNamed(name));
        if (!compositor.failure().isEmpty()) {
            QSKIP(qPrintable(u"no compositor: "_s + compositor.failure()));
        }
        {
            IdleWatch before(compositor, kTimeout);  // the seat does go idle here
            QVERIFY2(before.failure().isEmpty(), qPrintable(before.failure()));
            QVERIFY(waitFor([&] { return before.idleReports() > 0; }, 20s));
        }

        QSignalSpy requests(m_service.get(), &LoopbackHttpServer::requestReceived);
        const auto player = startPlayer(compositor);
        QVERIFY(player);
        // The first poll comes 6 s after the first frame: the window is up by then.
        QVERIFY2(waitFor([&] { return requests.size() > 0; }, 60s),
                 qPrintable(player->output().right(3000)));
        // Where the output's pixels cannot be read (cage), the protocol shows the
        // window given the output's size and drawn at that size.
        const QSize output = compositor.grab().size();
        const QString size =
            QString::number(output.width()) + u", "_s + QString::number(output.height()) + u", "_s;
        QVERIFY(player->output().contains(
            QRegularExpression(u"xdg_toplevel@\\d+\\.configure\\("_s + size)));
        QVERIFY(player->output().contains(
            QRegularExpression(u"create_buffer\\(new id wl_buffer@\\d+, \\d+, "_s + size)));
        IdleWatch watch(compositor, kTimeout);
        QVERIFY2(watch.failure().isEmpty(), qPrintable(watch.failure()));
        // Three times the timeout without input, and not idle.
        const QDeadlineTimer quiet(3 * kTimeout);
        while (!quiet.hasExpired()) {
            QCOMPARE(watch.idleReports(), 0);
            QTest::qWait(100);
        }
        QCOMPARE(player->process().state(), QProcess::Running);
        QVERIFY(player->output().contains(u".create_inhibitor("_s));  // its own, not another's

        QVERIFY(player->stop(signal));
        QVERIFY(waitFor([&] { return watch.idleReports() > 0; }, 20s));
        QVERIFY2(!player->output().contains(u"reposo"_s), qPrintable(player->output()));
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "test_wayland.moc"

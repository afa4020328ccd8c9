#include "support/demo_service_process.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/qr_reader.h"
#include "support/x_server.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>

using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Whether the screen shows content: on a coarse grid, many colours and mostly
// not black (the loading view is black around its indicator), and no code to
// read (the pairing view's).
bool showsContent(const QImage& screen) {
    QSet<QRgb> colours;
    int black = 0;
    int samples = 0;
    for (int y = 8; y < screen.height(); y += 24) {
        for (int x = 8; x < screen.width(); x += 24) {
            const QRgb pixel = screen.pixel(x, y);
            colours.insert(pixel);
            black += qGray(pixel) < 16 ? 1 : 0;
            ++samples;
        }
    }
    return colours.size() >= 8 && black * 2 < samples && readQrCodes(screen).isEmpty();
}

// The media the service answered, by name, with the statuses in order.
QMultiHash<QString, QString> mediaAnswers(const QStringList& lines) {
    static const QRegularExpression media(u"^GET /media/(\\S+) -> (\\d+)$"_s);
    QMultiHash<QString, QString> answers;
    for (const QString& line : lines) {
        if (const auto match = media.match(line); match.hasMatch()) {
            answers.insert(match.captured(1), match.captured(2));
        }
    }
    return answers;
}

}  // namespace

// The real player as it is installed, against the demo content service, seen
// only from outside: the screen's pixels, the service's requests, the store.
class UnattendedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pairsPlaysRefreshesAndResumes() {
        XServer screen(XServer::Kind::Xvfb, QSize(1280, 720));
        if (!screen.failure().isEmpty()) {
            QSKIP(qPrintable(u"no X server for the player: "_s + screen.failure()));
        }
        DemoServiceProcess service({u"--auto-pair-after"_s, u"8"_s});
        QVERIFY(!service.base().isEmpty());
        PlayerProcess player(screen, service.base());
        QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));

        // The pairing view's code: the pairing page of a fresh version 4 identifier.
        const QRegularExpression pairing(
            u"^"_s + QRegularExpression::escape(service.base().toString()) +
            u"device/([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})/new$"_s);
        QString id;
        QByteArray codes;
        QVERIFY2(waitFor(
                     [&] {
                         codes = readQrCodes(screen.grab()).trimmed();
                         id = pairing.match(QString::fromUtf8(codes)).captured(1);
                         return !id.isEmpty();
                     },
                     60s),
                 codes.constData());
        const QString devices = u"GET /device/"_s + id + u"/devices -> "_s;

        // Asked every 6 seconds until the service pairs it, 8 s after its first ask.
        QVERIFY(
            waitFor([&] { return !service.linesStartingWith(devices + u"200"_s).isEmpty(); }, 60s));
        QList<qint64> polls;
        for (const auto& request : service.answered()) {
            if (request.line == devices + u"404"_s) {
                polls.append(request.atMs);
            }
        }
        QVERIFY2(!polls.isEmpty(), "no poll before the pairing");
        for (qsizetype i = 1; i < polls.size(); ++i) {
            const qint64 gap = polls.at(i) - polls.at(i - 1);
            QVERIFY2(gap > 5000 && gap < 8000, qPrintable(u"polls %1 ms apart"_s.arg(gap)));
        }

        // The sections come on screen and the identifier is kept.
        QVERIFY(waitFor([&] { return showsContent(screen.grab()); }, 60s));
        const QString store =
            player.environment().value(u"XDG_CONFIG_HOME"_s) + u"/pantalla/pantalla.ini"_s;
        QCOMPARE(QSettings(store, QSettings::IniFormat).value(u"display_id"_s).toString(), id);

        // Each medium once; the refresh a minute after the start asks for the
        // document again and for no medium.
        const QMultiHash<QString, QString> firstRun =
            mediaAnswers(service.linesStartingWith(u"GET /media/"_s));
        QVERIFY2(!firstRun.isEmpty(), qPrintable(service.linesStartingWith({}).join(u'\n')));
        for (const QString& name : firstRun.uniqueKeys()) {
            QCOMPARE(firstRun.values(name), QStringList{u"200"_s});
        }
        const qsizetype documents = service.linesStartingWith(devices + u"200"_s).size();
        QVERIFY(waitFor(
            [&] { return service.linesStartingWith(devices + u"200"_s).size() > documents; }, 75s));
        QCOMPARE(mediaAnswers(service.linesStartingWith(u"GET /media/"_s)), firstRun);

        // A restart, with a temporary folder emptied as at boot: the same
        // identifier at once, never its pairing code, and each medium checked
        // with a conditional request that the store answers 304, without a body.
        QVERIFY(player.stop(SIGTERM));
        QTemporaryDir freshTmp;
        player.environment().insert(u"TMPDIR"_s, freshTmp.path());
        const qsizetype before = service.answered().size();
        QVERIFY(player.start(qEnvironmentVariable("PANTALLA_BINARY")));
        QVERIFY(waitFor([&] { return service.answered().size() > before; }, 30s));
        QCOMPARE(service.answered().at(before).line, devices + u"200"_s);
        bool pairingCodeAgain = false;
        QVERIFY(waitFor(
            [&] {
                const QImage shown = screen.grab();
                pairingCodeAgain = pairingCodeAgain || readQrCodes(shown).contains(id.toUtf8());
                return showsContent(shown);
            },
            60s));
        QVERIFY(!pairingCodeAgain);
        QVERIFY(waitFor(
            [&] {
                return mediaAnswers(service.linesStartingWith(u"GET /media/"_s)).size() ==
                       2 * firstRun.size();
            },
            30s));
        const QMultiHash<QString, QString> bothRuns =
            mediaAnswers(service.linesStartingWith(u"GET /media/"_s));
        for (const QString& name : firstRun.uniqueKeys()) {
            QCOMPARE(bothRuns.values(name).size(), 2);
            QCOMPARE(bothRuns.values(name).first(), u"304"_s);  // QMultiHash: newest first
        }
        QVERIFY(player.stop(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(UnattendedTest)
#include "test_unattended.moc"

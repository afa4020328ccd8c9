// The demo content service as the player and an operator meet it: a real
// process on a free port of 127.0.0.1, asked over HTTP.

#include "models/display.h"
#include "support/outside_checks.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kStartTimeoutMs = 180'000;  // the first start encodes the demo video
// Applies to each request on its own. When it runs out, ask() returns a default Answer, so a
// status check fails with 0 instead of the test hanging.
constexpr int kReplyTimeoutMs = 30'000;

// ask() fills this by position, so the order of the fields matters. A status of 0 means that no
// HTTP status arrived: a timeout or a failed connection.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QByteArray etag;
};

// One service process, stopped when the object goes.
class Service {
public:
    // Blocks until the service prints its first line, ends, or the deadline passes. Port 0 lets
    // the system pick a free port, so the printed line is the only way to learn it. A failed start
    // throws nothing and leaves base() empty, which is why the tests check base() before their
    // first request.
    Service(const QString& cacheFolder, const QStringList& arguments) {
        // Errors of the service appear in the test's own output, while standard output stays
        // readable here for the address line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("PANTALLA_DEMO_SERVICE"),
                        QStringList{u"--port"_s, u"0"_s, u"--cache"_s, cacheFolder} + arguments);
        const QDeadlineTimer deadline(kStartTimeoutMs);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            // Waits in slices of a second so that the deadline is looked at again. A line still
            // lacking its newline does not end the loop, because canReadLine() wants a complete
            // one.
            m_process.waitForReadyRead(1000);
        }
        const QByteArray printed = m_process.readLine();
        const QByteArray prefix = "pantalla-demo-service: listening on ";
        if (printed.startsWith(prefix)) {
            m_base = QString::fromUtf8(printed.mid(prefix.size()).trimmed());
        }
    }
    ~Service() {
        // A kill gives the service no chance to save anything on the way out. The wait then makes
        // sure the process has gone before a test starts another one on the same files.
        m_process.kill();
        m_process.waitForFinished();
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // http://127.0.0.1:PORT/ once the service listens; empty if it never did.
    [[nodiscard]] const QString& base() const { return m_base; }

    Answer get(const QString& path, const QByteArray& ifNoneMatch = {}) {
        return ask(path, false, ifNoneMatch);
    }
    Answer post(const QString& path) { return ask(path, true); }

private:
    Answer ask(const QString& path, bool post, const QByteArray& ifNoneMatch = {}) {
        // The path goes out exactly as written, escapes and all.
        QNetworkRequest request(QUrl::fromEncoded((m_base + path).toUtf8(), QUrl::StrictMode));
        // Qt warns about a POST that has no content type and assumes this one. On a GET it makes
        // no difference.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          u"application/x-www-form-urlencoded"_s);
        if (!ifNoneMatch.isEmpty()) {
            request.setRawHeader("If-None-Match", ifNoneMatch);
        }
        // The caller of get() and post() owns the reply, so the pointer deletes it on every way
        // out, the timeout included. The body is empty because pressing the button sends no
        // fields.
        std::unique_ptr<QNetworkReply> reply(post ? m_network.post(request, QByteArray())
                                                  : m_network.get(request));
        // The spy exists before the event loop runs again, so the signal cannot slip by unseen.
        // Its wait() runs that loop, which the transfer needs to make progress.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(kReplyTimeoutMs)) {
            return {};
        }
        // Network errors are not looked at: Qt reports a 404 as an error too, yet its status and
        // body are just what the tests want to see.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll(),
                reply->rawHeader("ETag")};
    }

    QProcess m_process;
    QString m_base;
    QNetworkAccessManager m_network;
};

// The tests share this identifier and the cache folder. The 404 rows of automaticPairing run after
// a test that paired it, so they hold only if a pairing is not kept in the cache.
const QString kDisplayId = u"0f8c2d1e-5a7b-4c3d-8e9f-a1b2c3d4e5f6"_s;

QString devicesOf(const QString& id) {
    return u"device/"_s + id + u"/devices"_s;
}
// One address with two uses: GET shows the page with its button, POST pairs the screen.
QString pairingPageOf(const QString& id) {
    return u"device/"_s + id + u"/new"_s;
}

// Edges that only touch do not overlap, since every comparison is strict. With a at x 0, width 50,
// and b at x 50, the test 50 < 0 + 50 is false.
bool overlaps(const pantalla::TemplateSection& a, const pantalla::TemplateSection& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool anyOverlap(const std::vector<pantalla::TemplateSection>& sections) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Starting at i + 1 compares each pair once and no section with itself, which would count
        // as an overlap. With no section or just one the answer is false.
        for (std::size_t j = i + 1; j < sections.size(); ++j) {
            if (overlaps(sections[i], sections[j])) {
                return true;
            }
        }
    }
    return false;
}

bool playsVideo(const pantalla::Template& layout) {
    for (const auto& section : layout.sections) {
        for (const auto& element : section.playlist->elements) {
            if (element.type == pantalla::ElementType::video) {
                return true;
            }
        }
    }
    return false;
}

// Which form of the varied document `layout` is, told from the sample's section
// count: 0 the sample, 1 shortened, 2 a section more, 3 the other orientation; -1 none.
int formOf(const pantalla::Template& layout, bool vertical, std::size_t sampleSections) {
    // The order of the tests decides. Another orientation is form 3 whatever the count, and the
    // sample's own count comes before the special case of two. With a sample of 4 sections, 4
    // gives 0, 5 gives 2, and 3 gives -1.
    const std::size_t count = layout.sections.size();
    if (layout.isVertical != vertical) {
        return 3;
    }
    if (count == sampleSections) {
        return 0;
    }
    // Two sections alone are not enough for the shortened form: a playlist of three elements or
    // more makes it -1.
    if (count == 2) {
        for (const auto& section : layout.sections) {
            if (section.playlist->elements.size() > 2) {
                return -1;
            }
        }
        return 1;
    }
    return count == sampleSections + 1 ? 2 : -1;
}

}  // namespace

// Most tests start services of their own, so that options and pairings do not mix, but all of them
// pass the same cache folder, which spares later starts the encoding of the video.
class DemoServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_cache.isValid()); }

    // The operator's way: the screen's document is missing until its page's button is pressed.
    void pairingPageButtonPairsTheScreen() {
        Service service(m_cache.path(), {u"--no-auto-pair"_s});
        QVERIFY(!service.base().isEmpty());
        QCOMPARE(service.get(devicesOf(kDisplayId)).status, 404);
        // The second request shows that the first did not pair the screen by merely asking.
        QCOMPARE(service.get(devicesOf(kDisplayId)).status, 404);

        const Answer page = service.get(pairingPageOf(kDisplayId));
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(page.body.contains(kDisplayId.toUtf8()));
        QVERIFY(page.body.contains("<form method=\"post\">"));
        QCOMPARE(service.get(devicesOf(kDisplayId)).status, 404);  // looking is not pairing

        // The form names no action, so a browser posts it to the page's own address, as done here.
        QCOMPARE(service.post(pairingPageOf(kDisplayId)).status, 200);
        const Answer document = service.get(devicesOf(kDisplayId));
        QCOMPARE(document.status, 200);
        QVERIFY2(document.contentType.startsWith("application/json"),
                 document.contentType.constData());
        QCOMPARE(pantalla::parseDisplayDocument(document.body).template_.isVertical, false);

        // Pairing holds for one identifier and does not open the service to the others.
        QCOMPARE(service.get(devicesOf(u"another-screen"_s)).status, 404);
    }

    // A restarted service still serves the screens it paired; lines of its file
    // that are no identifier do not stop it.
    void rememberedScreensStayPaired() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(u"paired.txt"_s);
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("../../etc/passwd\n<b>x</b>\n\n");
        // Closing flushes the lines to disk; otherwise the service could start on an empty file.
        junk.close();
        const QStringList arguments{u"--no-auto-pair"_s, u"--remember"_s, file};
        {
            // The inner scope ends the first service before the second starts. As it is killed,
            // the pairing must already be in the file when the POST is answered.
            Service first(m_cache.path(), arguments);
            QVERIFY(!first.base().isEmpty());
            QCOMPARE(first.post(pairingPageOf(kDisplayId)).status, 200);
        }
        Service second(m_cache.path(), arguments);
        QVERIFY(!second.base().isEmpty());
        // With automatic pairing off, only the remembered file can turn this into a 200.
        QCOMPARE(second.get(devicesOf(kDisplayId)).status, 200);
    }

    void automaticPairing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("off") << QStringList{u"--no-auto-pair"_s} << 404;
        QTest::newRow("not due yet") << QStringList{u"--auto-pair-after"_s, u"3600"_s} << 404;
        QTest::newRow("due") << QStringList{u"--auto-pair-after"_s, u"0"_s} << 200;
    }

    void automaticPairing() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        Service service(m_cache.path(), arguments);
        QVERIFY(!service.base().isEmpty());
        // Asked twice because the answer must hold: a refusal must not turn into a pairing by
        // asking, and with a delay of 0 the very first request already gets the document.
        QCOMPARE(service.get(devicesOf(kDisplayId)).status, status);
        QCOMPARE(service.get(devicesOf(kDisplayId)).status, status);
    }

    void documentShowsWhatThePlayerCanDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("horizontal") << QStringList{} << false;
        QTest::newRow("vertical") << QStringList{u"--vertical"_s} << true;
    }

    // The document passes the player's own parser, uses every kind of element and
    // overlays in several windows, and every medium it names is served.
    void documentShowsWhatThePlayerCanDo() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, vertical);
        Service service(m_cache.path(), QStringList{u"--auto-pair-after"_s, u"0"_s} + arguments);
        QVERIFY(!service.base().isEmpty());
        const Answer document = service.get(devicesOf(kDisplayId));
        QCOMPARE(document.status, 200);
        const pantalla::Display display = pantalla::parseDisplayDocument(document.body);
        QCOMPARE(display.template_.isVertical, vertical);

        const auto& sections = display.template_.sections;
        QVERIFY(sections.size() >= 3);
        std::set<pantalla::ElementType> types;
        // A set, so that overlays sharing a window count once: (0, 5), (0, 5) and (5, 10) are two
        // windows, too few for the check below.
        std::set<std::pair<qint64, qint64>> windows;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            for (std::size_t j = i + 1; j < sections.size(); ++j) {
                // Compares the pairs here and not through anyOverlap(), so that a failure names
                // the two sections.
                QVERIFY2(!overlaps(sections[i], sections[j]),
                         qPrintable(u"sections %1 and %2"_s.arg(i).arg(j)));
            }
            for (const auto& element : sections[i].playlist->elements) {
                types.insert(element.type);
                if (element.type == pantalla::ElementType::picture ||
                    element.type == pantalla::ElementType::video) {
                    // Only these two kinds are fetched, with their value as the file name under
                    // media/. A check that fails in there returns from the helper alone; the loop
                    // goes on, and the test still counts as failed.
                    checkMedium(service, element.type, element.value);
                }
            }
            for (const auto& overlay : sections[i].playlist->overlays) {
                QVERIFY(overlay.start <= overlay.end);
                windows.insert({overlay.start, overlay.end});
            }
        }
        QCOMPARE(types.size(), std::size_t(4));
        QVERIFY(windows.size() >= 3);
    }

    void documentVaries_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("vertical");
        // Two seconds: a poll delayed by a loaded machine still sees every form.
        QTest::newRow("horizontal") << QStringList{u"--vary-every"_s, u"2"_s} << false;
        QTest::newRow("vertical") << QStringList{u"--vertical"_s, u"--vary-every"_s, u"2"_s}
                                  << true;
    }

    // With a period the document changes once it has passed, through every form in
    // turn and back to the first; each form passes the player's parser, keeps its
    // sections apart, and all but the split one play the video.
    void documentVaries() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, vertical);
        Service service(m_cache.path(), QStringList{u"--auto-pair-after"_s, u"0"_s} + arguments);
        QVERIFY(!service.base().isEmpty());
        // The count comes from a second service without variation, as the varying one may be at
        // any form by now.
        const std::size_t sampleSections =
            pantalla::parseDisplayDocument(sampleOf(vertical)).template_.sections.size();

        QList<int> forms;
        QByteArray last;
        const bool cycled = pantalla::test::waitFor(
            [&] {
                const Answer answer = service.get(devicesOf(kDisplayId));
                // An unchanged body is the same form still showing. Any status but 200 is passed
                // over and asked again.
                if (answer.status != 200 || answer.body == last) {
                    return false;
                }
                last = answer.body;
                const pantalla::Template layout =
                    pantalla::parseDisplayDocument(answer.body).template_;
                forms.append(formOf(layout, vertical, sampleSections));
                // Form 2 is the split one and may lack the video. Any other fault turns the entry
                // into -1, which the order check below rejects.
                if (anyOverlap(layout.sections) || (forms.back() != 2 && !playsVideo(layout))) {
                    forms.back() = -1;
                }
                return forms.size() == 5;  // every change once, the wrap included
            },
            40s);
        QVERIFY2(cycled, qPrintable(u"forms seen: %1"_s.arg(formsText(forms))));
        for (qsizetype i = 1; i < forms.size(); ++i) {
            // The run may begin at any form: 2, 3, 0, 1, 2 passes because (3 + 1) % 4 is 0, while
            // 0 followed by 2 fails for the form left out.
            QVERIFY2(forms[i - 1] >= 0 && forms[i] == (forms[i - 1] + 1) % 4,
                     qPrintable(formsText(forms)));
        }
    }

    void refusesBadAddresses_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("post");
        // The escapes matter: %2F is a slash and %5C a backslash, so the service meets a separator
        // only after decoding the path.
        QTest::newRow("media up a folder") << u"media/..%2Fmain.cpp"_s << false;
        QTest::newRow("media dot dot") << u"media/.."_s << false;
        QTest::newRow("media hidden") << u"media/.bienvenida.png"_s << false;
        QTest::newRow("media backslash") << u"media/..%5Cbienvenida.png"_s << false;
        QTest::newRow("media unknown") << u"media/ausente.png"_s << false;
        QTest::newRow("id with space") << u"device/a%20b/devices"_s << false;
        QTest::newRow("id with markup") << u"device/a%3Cb%3E/new"_s << false;
        QTest::newRow("id too long") << devicesOf(QString(65, u'a')) << false;
        QTest::newRow("id up a folder") << u"device/..%2F..%2Fmedia/devices"_s << false;
        QTest::newRow("pairing a bad id") << u"device/a%2Fb/new"_s << true;
    }

    // One service answers every row: starting one per row made this the
    // slowest test of the suite.
    void refusesBadAddresses() {
        QFETCH(QString, path);
        QFETCH(bool, post);
        if (!m_badAddressService) {
            // Pairing is immediate here, so a well-formed identifier would get a 200 and a 404
            // cannot come from a screen that is merely unpaired.
            m_badAddressService = std::make_unique<Service>(
                m_cache.path(), QStringList{u"--auto-pair-after"_s, u"0"_s});
        }
        Service& service = *m_badAddressService;
        QVERIFY(!service.base().isEmpty());
        const Answer answer = post ? service.post(path) : service.get(path);
        QCOMPARE(answer.status, 404);
        // A refused identifier must not be offered the pairing button either.
        QVERIFY(!answer.body.contains("<form"));
    }

private:
    // The document without variation, as the service serves it by default.
    QByteArray sampleOf(bool vertical) const {
        // A service for this one request, stopped on return. It shares the cache, so the video
        // need not be encoded again.
        Service plain(m_cache.path(),
                      vertical ? QStringList{u"--auto-pair-after"_s, u"0"_s, u"--vertical"_s}
                               : QStringList{u"--auto-pair-after"_s, u"0"_s});
        return plain.get(devicesOf(kDisplayId)).body;
    }

    static QString formsText(const QList<int>& forms) {
        QStringList text;
        for (const int form : forms) {
            text.append(QString::number(form));
        }
        return text.join(u", "_s);
    }

    static void checkMedium(Service& service, pantalla::ElementType type, const QString& value) {
        const Answer medium = service.get(u"media/"_s + value);
        QVERIFY2(medium.status == 200, qPrintable(value));
        // A player that holds the current copy gets 304 and no body; another tag, the file.
        QVERIFY2(medium.etag.size() > 2, qPrintable(value));
        const Answer current = service.get(u"media/"_s + value, medium.etag);
        QCOMPARE(current.status, 304);
        QVERIFY(current.body.isEmpty());
        QCOMPARE(service.get(u"media/"_s + value, "\"other\"").body, medium.body);
        if (type == pantalla::ElementType::picture) {
            QVERIFY2(!QImage::fromData(medium.body).isNull(), qPrintable(value));
        } else {
            // An MP4 file opens with a box: four bytes of size, then its type in the next four.
            QCOMPARE(medium.body.mid(4, 4), QByteArray("ftyp"));  // an MP4 file
        }
    }

    // Declared before the service below, so it is destroyed after it: the process has ended by the
    // time the folder is removed.
    QTemporaryDir m_cache;
    std::unique_ptr<Service> m_badAddressService;
};

QTEST_GUILESS_MAIN(DemoServiceTest)
#include "test_demo_service.moc"

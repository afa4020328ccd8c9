/*
 * Drives the fetch of the display document and the media downloads end to end against a scripted
 * HTTP server on the loopback address. A typical test scripts a response for a path, runs the
 * service call to its outcome, then checks the value or failure text, the requests the server
 * counted, the console lines and the files in the cache folder. Before each row init builds a new
 * server and new services, and cleanup empties the cache folder afterwards, so rows do not see one
 * another's files. Tests about restarts or limits build a second ScreenServices of their own.
 */
#include "platform/diagnostic_log.h"
#include "platform/wall_clock.h"
#include "services/background_file_writer.h"
#include "services/media_cache.h"
#include "services/response_text.h"
#include "support/disk_hold.h"
#include "support/loopback_http_server.h"
#include "support/process_figures.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

// Lets a ScriptedResponse travel in a test column, which stores its values as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(pantalla::test::ScriptedResponse)

namespace {

constexpr qint64 kMiB = qint64{1024} * 1024;

// A JSON object of exactly `size` bytes: {"pad":"xx…x"}.
QByteArray documentOfSize(qint64 size) {
    const QByteArray open = R"({"pad":")";
    const QByteArray close = R"("})";
    // The frame takes 8 + 2 bytes, so the padding holds size - 10, and size must be at least 10.
    return open + QByteArray(size - open.size() - close.size(), 'x') + close;
}

// Works on its own copy, so the plain response passed in can still be used for another row.
ScriptedResponse gzipped(ScriptedResponse response) {
    response.gzip = true;
    return response;
}

}  // namespace

class ServicesTest : public QObject {
    Q_OBJECT

    PrivateTmpDir m_tmp;
    // Members are destroyed in reverse order, so the services go before the server they talk to,
    // and the private folder goes last.
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<ScreenServices> m_services;

    // A fetch and a download whose requests the server takes and never answers.
    struct Stalled {
        QCoro::Task<Outcome<nlohmann::json>> fetch;
        QCoro::Task<Outcome<QString>> download;
    };
    // Returns while both requests are still open. Callers wait until the server has counted two
    // requests before they act, so that neither is ended before it was sent.
    Stalled stallAFetchAndADownload() {
        ScriptedResponse response = ScriptedResponse::json("{}");
        response.stall = true;
        m_server->respond(u"/device/abc/devices"_s, response);
        m_server->respond(u"/media/slow.mp4"_s, response);
        return {capture(m_services->content.fetchDisplay(u"abc"_s)),
                capture(m_services->media.downloadToTemp(mediaUrl(u"slow.mp4"_s)))};
    }

    // The name is appended as it is, so it may hold a folder or a query, as in "a/logo.png" or
    // "photo.png?v=2".
    QString mediaUrl(const QString& name) const { return m_server->address(u"/media/"_s + name); }
    // Hidden files are listed too, so a temporary file with a leading dot would show. A folder
    // that does not exist gives an empty list.
    [[nodiscard]] QStringList cacheEntries() const {
        return QDir(MediaCache::directory()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // The server comes first, because the services are built with the addresses it listens on.
    void init() {
        m_server = std::make_unique<LoopbackHttpServer>();
        m_services = std::make_unique<ScreenServices>(m_server->addressesHere());
    }

    void cleanup() {
        QDir(MediaCache::directory()).removeRecursively();
        m_services.reset();
        m_server.reset();
    }

    // --- the display document -------------------------------------------------

    void fetchDisplaySucceedsBelow210_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Matched as a part of the failure text, so a row can name just the telling words of a
        // longer parser message.
        QTest::addColumn<QString>("failure");  // empty: success

        QTest::newRow("200") << 200 << QByteArray(R"({"a":1})") << QString();
        // 209 and 210 carry the same valid body, so the status alone decides between them.
        QTest::newRow("209 is still success") << 209 << QByteArray(R"({"a":1})") << QString();
        QTest::newRow("210 is refused")
            << 210 << QByteArray(R"({"a":1})") << u"Exception: Error al cargar display"_s;
        QTest::newRow("500 is refused")
            << 500 << QByteArray("oops") << u"Exception: Error al cargar display"_s;
        // The status passes, being below 210, and it is the parser that refuses the empty text.
        QTest::newRow("204 empty body is a JSON error") << 204 << QByteArray() << u"parse_error"_s;
        // About 200 kB in all, far below the size bound, so it is the depth that gets this body
        // refused.
        QTest::newRow("nested 100000 deep is refused")
            << 200 << "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
            << u"nested more than 100 levels deep"_s;
    }
    void fetchDisplaySucceedsBelow210() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        m_server->respond(u"/device/abc/devices"_s, ScriptedResponse::json(body, status));
        ConsoleCapture console;

        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));

        // An empty expected failure is contained in any text, so the second condition does the
        // work for success rows: there must be a value exactly when no failure is expected.
        QVERIFY2(
            outcome.failure.contains(failure) && outcome.value.has_value() == failure.isEmpty(),
            qPrintable(outcome.failure));
        if (outcome.value) {
            QCOMPARE(outcome.value->at("a").get<int>(), 1);
        }
        // The address, the word and the status are logged for refused statuses and unparsable
        // bodies as well, since the logging comes with the response and not with its success.
        const QStringList expected{m_server->address(u"/device/abc/devices"_s), u"responde"_s,
                                   QString::number(status)};
        QCOMPARE(console.lines(), expected);
    }

    // The top level of the document need not be an object: the fetch hands on an array, and
    // judging its shape is left to the caller.
    void fetchDisplayReturnsAnyJsonKind() {
        m_server->respond(u"/device/abc/devices"_s, ScriptedResponse::json("[1, 2]"));
        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));
        QVERIFY2(outcome.value && outcome.value->is_array(), qPrintable(outcome.failure));
    }

    void fetchDisplayDecodesByCharset_data() {
        QTest::addColumn<QByteArray>("contentType");  // "-": no header
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // the decoded string, or "!" for a failure

        const QByteArray utf8Body = "\"\xc3\xb1\"";  // "ñ" in UTF-8
        const QByteArray latin1Body = "\"\xf1\"";    // "ñ" in ISO-8859-1
        const QString garbled = u"\u00c3\u00b1"_s;   // UTF-8 bytes read as Latin-1
        QTest::newRow("json without charset is UTF-8")
            << QByteArray("application/json") << utf8Body << u"ñ"_s;
        QTest::newRow("json with iso-8859-1")
            << QByteArray("application/json; charset=iso-8859-1") << latin1Body << u"ñ"_s;
        QTest::newRow("json with Latin-1 alias, odd case")
            << QByteArray("application/json;charset=LaTiN1") << latin1Body << u"ñ"_s;
        // These rows send UTF-8 bytes without naming a charset. The UTF-8 default belongs to
        // application/json and does not extend to text/json or to a missing header.
        QTest::newRow("text/plain is Latin-1") << QByteArray("text/plain") << utf8Body << garbled;
        QTest::newRow("text/json is Latin-1") << QByteArray("text/json") << utf8Body << garbled;
        QTest::newRow("no header is Latin-1") << QByteArray("-") << utf8Body << garbled;
        // Naming a charset that is not known also loses the UTF-8 default that application/json
        // has without one.
        QTest::newRow("unknown charset is Latin-1")
            << QByteArray("application/json; charset=windows-1252") << utf8Body << garbled;
        QTest::newRow("quoted utf-8 on text/plain")
            << QByteArray("text/plain; charset=\"UTF-8\"") << utf8Body << u"ñ"_s;
        QTest::newRow("csUTF8 alias")
            << QByteArray("text/plain; charset=csUTF8") << utf8Body << u"ñ"_s;
        // 0xF1 opens a four-byte UTF-8 sequence and the closing quote cannot continue it, so the
        // decoder must fail and not put in a replacement character.
        QTest::newRow("bad UTF-8 fails") << QByteArray("application/json") << latin1Body << u"!"_s;
        QTest::newRow("US-ASCII is strict")
            << QByteArray("application/json; charset=us-ascii") << latin1Body << u"!"_s;
        QTest::newRow("US-ASCII plain text")
            << QByteArray("application/json; charset=ANSI_X3.4-1968") << QByteArray("\"n\"")
            << u"n"_s;
        // A type without a slash is an error of its own; it does not fall back to Latin-1 as a
        // missing header does.
        QTest::newRow("unparsable header fails")
            << QByteArray("application json") << utf8Body << u"!"_s;
        QTest::newRow("unterminated quote fails")
            << QByteArray("application/json; charset=\"utf-8") << utf8Body << u"!"_s;
    }
    void fetchDisplayDecodesByCharset() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ScriptedResponse response;
        response.body = body;
        if (contentType != "-") {
            response.headers = {{"Content-Type", contentType}};
        }
        m_server->respond(u"/device/abc/devices"_s, response);

        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));

        if (expected == u"!"_s) {
            QVERIFY(!outcome.value);
            QVERIFY(!outcome.failure.isEmpty());
            return;
        }
        QVERIFY2(outcome.value, qPrintable(outcome.failure));
        // The JSON library holds strings as UTF-8, so converting from it compares characters,
        // whatever charset the body came in.
        QCOMPARE(QString::fromStdString(outcome.value->get<std::string>()), expected);
    }

    void everyCharsetAliasIsKnown_data() {
        // The same two bytes, C3 B1, tell the three families apart: one character in UTF-8, a
        // failure in ASCII since both lie above 7F, and two characters in Latin-1.
        QTest::addColumn<QByteArray>("alias");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        for (const char* alias : {"UTF-8", "csUTF8"}) {
            QTest::newRow(alias) << QByteArray(alias) << QByteArray("\xc3\xb1") << u"ñ"_s;
        }
        for (const char* alias :
             {"US-ASCII", "iso-ir-6", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO_646.irv:1991",
              "ISO646-US", "us", "IBM367", "cp367", "csASCII", "ascii"}) {
            QTest::newRow(alias) << QByteArray(alias) << QByteArray("\xc3\xb1") << u"!"_s;
        }
        for (const char* alias : {"ISO-8859-1", "ISO_8859-1:1987", "iso-ir-100", "ISO_8859-1",
                                  "latin1", "l1", "IBM819", "CP819", "csISOLatin1"}) {
            QTest::newRow(alias) << QByteArray(alias) << QByteArray("\xc3\xb1")
                                 << u"\u00c3\u00b1"_s;
        }
    }
    void everyCharsetAliasIsKnown() {
        QFETCH(QByteArray, alias);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Upper-cased, to show the names are matched without regard to case.
        const QByteArray header = "application/json; charset=" + alias.toUpper();
        // A row that expects "!" but does not throw still fails here, because its decoded text is
        // not "!". A row that throws without expecting it fails in the handler.
        try {
            QCOMPARE(decodeResponseText(body, header), expected);
        } catch (const DecodingError&) {
            QCOMPARE(expected, u"!"_s);
        }
    }

    void fetchDisplayFollowsUpToFiveRedirects_data() {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << false;
    }
    void fetchDisplayFollowsUpToFiveRedirects() {
        QFETCH(int, redirects);
        QFETCH(bool, succeeds);
        QString from = u"/device/abc/devices"_s;
        // Builds a chain in which each address points to the next, with 302 on odd hops and 301 on
        // even ones. For two redirects, the device path leads to /hop/1, that leads to /hop/2, and
        // the document waits there.
        for (int hop = 1; hop <= redirects; ++hop) {
            const QString to = u"/hop/%1"_s.arg(hop);
            m_server->respond(from, ScriptedResponse::redirect(to.toLatin1(), hop % 2 ? 302 : 301));
            from = to;
        }
        m_server->respond(from, ScriptedResponse::json(R"({"end":true})"));
        ConsoleCapture console;

        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));

        QCOMPARE(outcome.value.has_value(), succeeds);
        // With six redirects the client gives up before the last address, so /hop/6 sees no
        // request at all.
        QCOMPARE(m_server->requestCount(from), succeeds ? 1 : 0);
        if (succeeds) {
            // The status logged last is that of the final answer, not the 301 or 302 of a hop.
            QCOMPARE(console.lines().last(), u"200"_s);
        } else {
            // A transport failure: the address was logged, the status was not.
            QCOMPARE(console.lines().size(), 1);
        }
    }

    void fetchDisplayExpandsGzip() {
        ScriptedResponse response = ScriptedResponse::json(R"({"texto":"compresión"})");
        response.gzip = true;
        m_server->respond(u"/device/abc/devices"_s, response);
        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));
        QVERIFY2(outcome.value, qPrintable(outcome.failure));
        QCOMPARE(QString::fromStdString(outcome.value->at("texto").get<std::string>()),
                 u"compresión"_s);
        const QByteArray head = m_server->lastHead(u"/device/abc/devices"_s).toLower();
        // Cuts out that one header line, so that "gzip" elsewhere in the request head would not
        // count.
        const QByteArray acceptEncoding = head.mid(head.indexOf("accept-encoding:"));
        QVERIFY(acceptEncoding.left(acceptEncoding.indexOf('\r')).contains("gzip"));
    }

    // A document is taken up to 16 MiB, as sent or once expanded; a byte more
    // fails the fetch with one plain reason.
    void aDocumentIsBoundedAt16MiB_data() {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("loads");
        const ScriptedResponse whole = ScriptedResponse::json(documentOfSize(16 * kMiB));
        const ScriptedResponse over = ScriptedResponse::json(documentOfSize(16 * kMiB + 1));
        QTest::newRow("16 MiB loads") << whole << true;
        QTest::newRow("a byte more fails") << over << false;
        // The padding is one repeated letter, so the compressed body is far below 16 MiB and the
        // expanded size has to be what is counted.
        QTest::newRow("gzip expanding to 16 MiB loads") << gzipped(whole) << true;
        QTest::newRow("gzip expanding to a byte more fails") << gzipped(over) << false;
    }
    void aDocumentIsBoundedAt16MiB() {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, loads);
        m_server->respond(u"/device/abc/devices"_s, response);

        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));

        if (loads) {
            QVERIFY2(outcome.value, qPrintable(outcome.failure));
            // The JSON frame takes 10 of the 16 777 216 bytes, so a text of 16 777 206 shows that
            // nothing was cut off.
            QCOMPARE(outcome.value->at("pad").get_ref<const std::string&>().size(),
                     std::size_t(16 * kMiB - 10));
        } else {
            QCOMPARE(outcome.failure, u"el documento supera 16 MiB"_s);
        }
    }

    // A body with no end, or one that expands without end, is given up at the
    // bound: the client closes the connection, and its memory grows little. The
    // heap counts what the process holds; the resident size also what the
    // sanitizer keeps back of the memory freed meanwhile (without it, the
    // resident size grows by about as much as the heap).
    void anEndlessDocumentStopsAtTheBound_data() {
        QTest::addColumn<ScriptedResponse>("response");
        // Endless to a client that reads without a bound; the server stops at
        // 256 MiB only so that such a client fails this test, not the machine.
        QTest::newRow("endless") << ScriptedResponse::zeroBytes(256 * kMiB, "application/json");
        QTest::newRow("gzip expanding to 256 MiB")
            << ScriptedResponse::zeroBytes(256 * kMiB, "application/json", true);
    }
    void anEndlessDocumentStopsAtTheBound() {
        QFETCH(ScriptedResponse, response);
        m_server->respond(u"/device/abc/devices"_s, response);
        // The peak is restarted before the starting size is read; otherwise a higher peak from an
        // earlier test would be charged to this fetch.
        QVERIFY(restartResidentPeak());
        const qint64 residentBefore = qint64(residentBytes());
        const HeapGrowth heap;

        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));

        const qint64 heapGrown = qint64(heap.peak());
        const qint64 residentGrown = qint64(residentPeakBytes()) - residentBefore;
        // 64 MiB is four times the document bound but a quarter of what the server offers, so a
        // client that keeps the whole body fails here. The 192 MiB below also stays under 256 and
        // leaves room for freed memory held back.
        QVERIFY2(heapGrown < 64 * kMiB,
                 qPrintable(u"the heap grew by %1 MiB"_s.arg(heapGrown / kMiB)));
        QVERIFY2(residentGrown < 192 * kMiB,
                 qPrintable(u"the resident size grew by %1 MiB"_s.arg(residentGrown / kMiB)));
        QCOMPARE(outcome.failure, u"el documento supera 16 MiB"_s);
        // The server notices the closed connection some time after the fetch has failed, so this
        // has to be waited for.
        QTRY_COMPARE(m_server->streamsLeftByClient(), 1);
    }

    void fetchDisplayFailsWhenNobodyListens() {
        // The address is taken while the server still exists, as its port is known only from the
        // running server.
        const QUrl closed = m_server->url(u"/device/"_s);
        m_server.reset();  // its port is closed now
        // The two other addresses stay empty, since this test fetches the document and nothing
        // else.
        ScreenServices service({closed, {}, {}});
        ConsoleCapture console;

        const auto outcome = outcomeOf(service.content.fetchDisplay(u"abc"_s));

        QVERIFY(!outcome.value);
        QVERIFY(!outcome.failure.isEmpty());
        QCOMPARE(console.lines().size(), 1);  // the address only
        m_server = std::make_unique<LoopbackHttpServer>();
    }

    void theIdentifierStaysOnePathSegment() {
        // The slash, the question mark and the equals sign arrive percent-encoded. Left as they
        // are, "../admin?x=1" would climb out of /device and start a query, and the request would
        // miss this path.
        m_server->respond(u"/device/..%2Fadmin%3Fx%3D1/devices"_s, ScriptedResponse::json("{}"));
        const auto outcome = outcomeOf(m_services->content.fetchDisplay(u"../admin?x=1"_s));
        QVERIFY2(outcome.value, qPrintable(outcome.failure));
        QCOMPARE(m_server->totalRequests(), 1);
    }

    // A service that goes away ends its requests still under way as failures,
    // so no caller waits forever; the download leaves no file behind.
    void goingAwayEndsTheRequestsUnderWay() {
        auto [fetch, download] = stallAFetchAndADownload();
        QTRY_COMPARE(m_server->totalRequests(), 2);

        m_services.reset();
        // Polled with a time limit before the results are read: waiting directly on a task that
        // never ends would hang the test instead of failing it.
        QTRY_VERIFY(fetch.isReady() && download.isReady());
        QVERIFY(!QCoro::waitFor(fetch).value);
        QVERIFY(!QCoro::waitFor(download).value);
        QCOMPARE(cacheEntries(), QStringList());
    }

    void aStalledRequestFailsAfterThirtySeconds() {
        // Set up before the requests start, so that their time limits run on the clock the test
        // moves.
        VirtualTime time;
        auto [fetch, download] = stallAFetchAndADownload();
        QTRY_COMPARE(m_server->totalRequests(), 2);

        // At 29 s neither request may have ended. Events are processed first, so that a limit
        // firing too early would have reached its task by the check.
        time.advance(std::chrono::seconds(29));
        QCoreApplication::processEvents();
        QVERIFY(!fetch.isReady() && !download.isReady());
        // The thirtieth second completes the limit for both requests, which were started at the
        // same virtual time.
        time.advance(std::chrono::seconds(1));
        QTRY_VERIFY(fetch.isReady() && download.isReady());

        const auto fetched = QCoro::waitFor(fetch);
        const auto downloaded = QCoro::waitFor(download);
        QVERIFY(!fetched.value);
        // The reason names the limit, which tells this failure from one where the connection
        // broke.
        QVERIFY2(fetched.failure.contains(u"30 s"_s), qPrintable(fetched.failure));
        QVERIFY(!downloaded.value);
        QVERIFY2(downloaded.failure.contains(u"30 s"_s), qPrintable(downloaded.failure));
        QCOMPARE(cacheEntries(), QStringList());
    }

    void certificatesAreVerified() {
        // A certificate for 127.0.0.1 that no authority of the system signed.
        QTemporaryDir keys;
        QProcess openssl;
        // Needs the openssl program on the path. The address goes into subjectAltName so that the
        // certificate fits the host and its unknown signer is the one objection; -nodes leaves the
        // key without a passphrase, so it can be loaded below.
        openssl.start(
            u"openssl"_s,
            {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
             u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
             u"-keyout"_s, keys.filePath(u"key.pem"_s), u"-out"_s, keys.filePath(u"cert.pem"_s)});
        // Also false when the program cannot be started. Making the key can be slow on a busy
        // machine, hence up to 60 s.
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        QFile certFile(keys.filePath(u"cert.pem"_s));
        QFile keyFile(keys.filePath(u"key.pem"_s));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(certFile.readAll());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        LoopbackHttpServer secure(tls);
        secure.respond(u"/device/abc/devices"_s, ScriptedResponse::json("{}"));
        secure.respond(u"/media/logo.png"_s, ScriptedResponse::json("{}"));
        ScreenServices service(secure.addressesHere());

        const auto refusedFetch = outcomeOf(service.content.fetchDisplay(u"abc"_s));
        const auto refusedDownload =
            outcomeOf(service.media.downloadToTemp(secure.address(u"/media/logo.png"_s)));
        QVERIFY(!refusedFetch.value);
        QVERIFY(!refusedDownload.value);
        // The connection ends during the TLS handshake, so no HTTP request, and with it no device
        // identifier, gets as far as the server.
        QCOMPARE(secure.totalRequests(), 0);

        // Once the system trusts the certificate the same server is fine.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        // The default configuration is shared by the whole process, so the change is made on a
        // copy and the original is kept to be put back.
        QSslConfiguration trusting = original;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The one client keeps its connections with the trust they were made with.
        service.network->clearConnectionCache();
        const auto trusted = outcomeOf(service.content.fetchDisplay(u"abc"_s));
        // Put back before the check below, which leaves the function when it fails and would let
        // later tests run with the added certificate.
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY2(trusted.value, qPrintable(trusted.failure));
    }

    // --- media downloads ------------------------------------------------------

    void aBadFileNameSendsNoRequest_data() {
        QTest::addColumn<QString>("url");
        // None of these addresses leads to the scripted server; they are to be turned down for
        // their last path part, before any transfer.
        const QString base = u"http://127.0.0.1:1/media/"_s;
        QTest::newRow("ends in a slash") << base + u"dir/"_s;
        QTest::newRow("dot") << base + u"."_s;
        QTest::newRow("dot dot") << base + u".."_s;
        QTest::newRow("backslash") << base + u"a\\b.png"_s;
        QTest::newRow("colon") << base + u"c:b.png"_s;
        QTest::newRow("empty") << QString();
    }
    void aBadFileNameSendsNoRequest() {
        QFETCH(QString, url);
        const auto outcome = outcomeOf(m_services->media.downloadToTemp(url));
        QVERIFY(!outcome.value);
        // The message repeats the address just as it was given; for the empty one it ends after
        // "descargar " with nothing behind it.
        QCOMPARE(outcome.failure, u"Exception: Error al descargar "_s + url);
        QCOMPARE(cacheEntries(), QStringList());
    }

    void aDownloadIsCachedAndReused() {
        ScriptedResponse response;
        response.body = "picture bytes";
        m_server->respond(u"/media/logo.png"_s, response);

        // The first download has finished before the second starts, so the second must find the
        // file. Two downloads at the same time are a case of their own, tested further down.
        const auto first = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));
        const auto second = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));

        QVERIFY2(first.value, qPrintable(first.failure));
        QCOMPARE(second.value, first.value);
        QCOMPARE(m_server->requestCount(u"/media/logo.png"_s), 1);
        QCOMPARE(fileContents(*first.value), QByteArray("picture bytes"));
        // The per-user cache folder, which a reboot does not empty.
        QVERIFY(first.value->startsWith(m_tmp.path() + u"/cache/pantalla/media/"_s));
        // The text before the dash keeps files of the same name from different addresses apart.
        QVERIFY(first.value->endsWith(u"-logo.png"_s));
    }

    // --- the cache across restarts ----------------------------------------------

    void aCachedFileIsCheckedInTheBackgroundOnceADay_data() {
        QTest::addColumn<QByteArray>("storeHas");  // the store's version at the restart
        QTest::addColumn<int>("newBodies");
        QTest::newRow("unchanged: 304 keeps the copy, no body") << QByteArray("first") << 0;
        QTest::newRow("changed under the same name: 200 replaces it") << QByteArray("second") << 1;
    }
    // A restart is a new service over the same cache folder, with another TMPDIR.
    // A cached file is answered at once, without a request; the background
    // check asks the store once (304 keeps the copy, 200 replaces it), and
    // again only a day later.
    void aCachedFileIsCheckedInTheBackgroundOnceADay() {
        QFETCH(QByteArray, storeHas);
        QFETCH(int, newBodies);
        const QString path = u"/media/logo.png"_s;
        const QString url = mediaUrl(u"logo.png"_s);
        ScriptedResponse first;
        first.body = "first";
        // The quotes belong to the ETag value itself and come back unchanged in the If-None-Match
        // header checked below.
        first.etag = "\"first\"";
        m_server->respond(path, first);
        const auto cached = outcomeOf(m_services->media.downloadToTemp(url));
        QVERIFY2(cached.value, qPrintable(cached.failure));
        QCOMPARE(m_server->bodiesSent(), 1);

        // The store's new state is scripted before the restart. When the tag is still "first" the
        // server can answer 304; with "second" it has to send the new body.
        ScriptedResponse now;
        now.body = storeHas;
        now.etag = '"' + storeHas + '"';
        m_server->respond(path, now);
        QTemporaryDir otherTmp;
        const QByteArray tmp = qgetenv("TMPDIR");
        // The temporary folder changes with the restart, which shows that the cache does not
        // depend on it.
        qputenv("TMPDIR", otherTmp.path().toUtf8());
        // A guard, because a failing check returns from the middle of the test and the variable
        // must be restored then too.
        const auto restoreTmp = qScopeGuard([&tmp] { qputenv("TMPDIR", tmp); });
        QDateTime clock = QDateTime::currentDateTime();
        // The lambda holds the variable by reference, so setting it moves the services' time, and
        // time stands still in between.
        const ClockAt clockAt([&clock] { return clock; });
        ScreenServices restarted(m_server->addressesHere());
        QSignalSpy checked(&restarted.media, &MediaStore::cachedCopyChecked);

        QCOMPARE(outcomeOf(restarted.media.downloadToTemp(url)).value, cached.value);
        // Still the one request of the first download: the restarted service answered from the
        // folder alone.
        QCOMPARE(m_server->requestCount(path), 1);

        restarted.media.checkCachedCopies({url});
        restarted.media.checkCachedCopies({url});  // asked again while under way
        // Two calls for one address lead to a single check, and so to one signal and one more
        // request.
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(fileContents(*cached.value), storeHas);
        QCOMPARE(m_server->requestCount(path), 2);
        // A 304 carries no body and leaves the count at 1; a 200 raises it to 2.
        QCOMPARE(m_server->bodiesSent(), 1 + newBodies);
        QVERIFY(m_server->lastHead(path).toLower().contains("if-none-match: \"first\""));
        // The validator kept beside the copy must follow the new content, or the next check would
        // ask about a version no longer held.
        QCOMPARE(MediaCache::validatorsOf(*cached.value).etag, '"' + storeHas + '"');

        // One minute before a day has passed the call starts nothing, which shows at once in the
        // number of checks under way.
        clock = clock.addSecs(MediaStore::kCheckEverySeconds - 60);
        restarted.media.checkCachedCopies({url});
        QCOMPARE(restarted.media.checksUnderWay(), 0);
        // This minute reaches the interval exactly, and a check is due from that moment on, not a
        // second later.
        clock = clock.addSecs(60);
        restarted.media.checkCachedCopies({url});
        QTRY_COMPARE(checked.size(), 2);
        // Three requests over the whole test: the download, the first check and this one.
        QCOMPARE(m_server->requestCount(path), 3);
    }

    // A store that is down at the restart leaves the cached copy in use, and
    // its check says so in the diagnostic log; a file never cached still fails.
    void aStoreDownAtRestartKeepsTheCachedCopy() {
        ScriptedResponse response;
        response.body = "picture bytes";
        response.etag = "\"v1\"";
        m_server->respond(u"/media/logo.png"_s, response);
        const auto cached = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));
        QVERIFY2(cached.value, qPrintable(cached.failure));
        const QString logo = mediaUrl(u"logo.png"_s);
        const QString never = mediaUrl(u"never.png"_s);
        // Copied while the server is alive, because the restarted services need the same addresses
        // after it has gone.
        const ServiceAddresses addresses = m_server->addressesHere();
        m_server.reset();  // its port refuses now
        ConsoleCapture console;

        ScreenServices restarted(addresses);
        QSignalSpy checked(&restarted.media, &MediaStore::cachedCopyChecked);
        const auto kept = outcomeOf(restarted.media.downloadToTemp(logo));
        const auto missing = outcomeOf(restarted.media.downloadToTemp(never));
        restarted.media.checkCachedCopies({logo});
        // The signal also comes for a check that failed, so waiting for it works with the store
        // down.
        QTRY_COMPARE(checked.size(), 1);

        QCOMPARE(kept.value, cached.value);
        QCOMPARE(fileContents(*kept.value), QByteArray("picture bytes"));
        QVERIFY(!missing.value);
        // The log is flushed before the console is read, so that the line of the check is among
        // those captured.
        DiagnosticLog::instance().flush();
        // Other lines may appear as well; the filter keeps those about using the stored copy, and
        // one check must give one such line.
        const QStringList lines = console.lines().filter(u"se usa la copia guardada"_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"pantalla.cache: "_s) && lines.first().contains(logo),
                 qPrintable(lines.first()));
        m_server = std::make_unique<LoopbackHttpServer>();
    }

    void onlyStatus200IsADownload_data() {
        QTest::addColumn<int>("status");
        // Even another success status is refused. The 304 answers a request made with no copy in
        // the cache, so there is nothing it could confirm.
        QTest::newRow("201") << 201;
        QTest::newRow("304") << 304;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void onlyStatus200IsADownload() {
        QFETCH(int, status);
        ScriptedResponse response;
        response.status = status;
        response.body = "not the picture";
        m_server->respond(u"/media/logo.png"_s, response);
        const QString url = mediaUrl(u"logo.png"_s);

        const auto failed = outcomeOf(m_services->media.downloadToTemp(url));
        QCOMPARE(failed.failure, u"Exception: Error al descargar "_s + url);
        QCOMPARE(cacheEntries(), QStringList());

        // The same address is tried again with 200: a failure is not remembered, and the second
        // request does reach the server.
        response.status = 200;
        m_server->respond(u"/media/logo.png"_s, response);
        const auto retried = outcomeOf(m_services->media.downloadToTemp(url));
        QVERIFY2(retried.value, qPrintable(retried.failure));
        QCOMPARE(m_server->requestCount(u"/media/logo.png"_s), 2);
    }

    void aCutTransferLeavesNoFile() {
        ScriptedResponse response;
        response.body = QByteArray(256 * 1024, 'v');
        // The connection breaks after 100 of 256 KiB, when part of the body may already be on
        // disk.
        response.cutAfter = 100 * 1024;
        m_server->respond(u"/media/clip.mp4"_s, response);

        const auto outcome = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"clip.mp4"_s)));

        QVERIFY(!outcome.value);
        QVERIFY(!outcome.failure.isEmpty());
        QCOMPARE(cacheEntries(), QStringList());  // neither the target nor a temporary file
    }

    // A medium may take up to the cache's whole limit, and no more than leaves
    // the share of the disk the cache keeps free; past either it fails with the
    // reason and leaves no file, target or temporary.
    void aMediumIsBoundedByTheCache_data() {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<double>("minFreeFraction");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("failure");  // empty: it is cached
        ScriptedResponse fits;
        fits.body = QByteArray(kMiB, 'v');
        ScriptedResponse over;
        over.body = QByteArray(kMiB + 1, 'v');
        const QString pastTheCache = u"el archivo supera el límite de la caché (1 MiB)"_s;
        QTest::newRow("as large as the cache's limit") << kMiB << 0.0 << fits << QString();
        QTest::newRow("a byte past it") << kMiB << 0.0 << over << pastTheCache;
        // The compressed body is small while its 64 MiB of content passes the limit many times
        // over, so the bytes written are what counts.
        QTest::newRow("gzip expanding past it")
            << kMiB << 0.0 << ScriptedResponse::zeroBytes(64 * kMiB, "video/mp4", true)
            << pastTheCache;
        // A share of 1.0 asks for the whole disk to stay free, so any file breaks the rule
        // whatever the size of the disk. The default limit on bytes keeps the other reason out of
        // play.
        QTest::newRow("past the free space the cache keeps")
            << CacheLimits{}.maxBytes << 1.0 << fits
            << u"el archivo dejaría libre menos del 100 % del disco"_s;
    }
    void aMediumIsBoundedByTheCache() {
        QFETCH(qint64, maxBytes);
        QFETCH(double, minFreeFraction);
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, failure);
        m_server->respond(u"/media/clip.mp4"_s, response);
        CacheLimits limits;
        limits.maxBytes = maxBytes;
        limits.minFreeFraction = minFreeFraction;
        // Limits are given at construction, so the services built by init cannot be used here.
        ScreenServices api(m_server->addressesHere(), limits);

        const auto outcome = outcomeOf(api.media.downloadToTemp(mediaUrl(u"clip.mp4"_s)));

        if (failure.isEmpty()) {
            QVERIFY2(outcome.value, qPrintable(outcome.failure));
            QCOMPARE(QFileInfo(*outcome.value).size(), kMiB);
            // One entry means that the temporary file is gone once the target is in place.
            QCOMPARE(cacheEntries().size(), 1);
        } else {
            QCOMPARE(outcome.failure, failure);
            QCOMPARE(cacheEntries(), QStringList());
        }
    }

    // A compressed body that breaks off part-way is a failed transfer, not a
    // shorter body: the document is not parsed, the medium leaves no file.
    void aCorruptCompressedBodyFails() {
        ScriptedResponse corrupt = ScriptedResponse::json({});
        // The header is set by hand and the body compressed here, not through the gzip flag,
        // because the test has to damage the compressed bytes.
        corrupt.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        // Patterned, so that the fault comes well after the first expanded bytes.
        const QByteArray document = "{\"pad\":\"" + patternedBytes(kMiB / 4).toHex() + "\"}";
        corrupt.body = gzipCompress(document);
        const qsizetype middle = corrupt.body.size() / 2;
        // XOR with a value other than zero changes the byte whatever it was, so the damage cannot
        // come out as no change.
        corrupt.body[middle] = static_cast<char>(corrupt.body[middle] ^ 0x55);
        m_server->respond(u"/device/abc/devices"_s, corrupt);
        m_server->respond(u"/media/logo.png"_s, corrupt);
        ConsoleCapture console;

        const auto fetched = outcomeOf(m_services->content.fetchDisplay(u"abc"_s));
        const auto downloaded =
            outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));

        QVERIFY(!fetched.value);
        QCOMPARE(console.lines().size(), 1);  // the address only: no status was taken
        QVERIFY(!downloaded.value);
        // Bytes expanded before the fault may already have been written, and they must be removed
        // as well.
        QCOMPARE(cacheEntries(), QStringList());
    }

    void addressesWithTheSameNameGetTheirOwnFiles() {
        ScriptedResponse red;
        red.body = "red";
        ScriptedResponse blue;
        blue.body = "blue";
        m_server->respond(u"/media/a/logo.png"_s, red);
        m_server->respond(u"/media/b/logo.png"_s, blue);

        const auto a = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"a/logo.png"_s)));
        const auto b = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"b/logo.png"_s)));

        QVERIFY(a.value && b.value);
        // The last part of both addresses is logo.png, so a cache that went by the file name would
        // return the red picture twice.
        QVERIFY(*a.value != *b.value);
        QCOMPARE(fileContents(*a.value), QByteArray("red"));
        QCOMPARE(fileContents(*b.value), QByteArray("blue"));
    }

    void concurrentDownloadsShareOneTransfer() {
        ScriptedResponse response;
        response.body = QByteArray(512 * 1024, 'x');
        m_server->respond(u"/media/big.mp4"_s, response);
        const QString url = mediaUrl(u"big.mp4"_s);

        // Both calls are made before either is waited for, so the second comes while the first
        // transfer runs and has to join it.
        auto first = capture(m_services->media.downloadToTemp(url));
        auto second = capture(m_services->media.downloadToTemp(url));
        const auto a = QCoro::waitFor(first);
        const auto b = QCoro::waitFor(second);

        QVERIFY2(a.value && b.value, qPrintable(a.failure + b.failure));
        QCOMPARE(*a.value, *b.value);
        QCOMPARE(m_server->requestCount(u"/media/big.mp4"_s), 1);
        QCOMPARE(fileContents(*a.value).size(), 512 * 1024);
    }

    void aQueryStaysInTheFileName() {
        ScriptedResponse response;
        response.body = "v2";
        // The query is part of the scripted path, so the body is served only if the client sends
        // "?v=2" along.
        m_server->respond(u"/media/photo.png?v=2"_s, response);
        const auto outcome =
            outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"photo.png?v=2"_s)));
        QVERIFY2(outcome.value, qPrintable(outcome.failure));
        // With the query in the name, a new version in the address gets a file of its own and does
        // not meet the old copy.
        QVERIFY(outcome.value->endsWith(u"-photo.png?v=2"_s));
        QCOMPARE(fileContents(*outcome.value), QByteArray("v2"));
    }

    // One client for the process: the document and the media of a load, and the
    // next refresh, travel over the same connection.
    void requestsReuseOneConnection() {
        // The server has to keep connections open for this; the tests that count requests do
        // without it.
        m_server->setKeepAlive(true);
        m_server->respond(u"/device/abc/devices"_s, ScriptedResponse::json(R"({"a":1})"));
        ScriptedResponse picture;
        picture.body = "picture bytes";
        m_server->respond(u"/media/logo.png"_s, picture);
        ConsoleCapture console;

        // Each request ends before the next begins. Run side by side, they could rightly open
        // several connections, as Qt does for one host.
        QVERIFY(outcomeOf(m_services->content.fetchDisplay(u"abc"_s)).value);
        QVERIFY(outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s))).value);
        QVERIFY(outcomeOf(m_services->content.fetchDisplay(u"abc"_s)).value);

        QCOMPARE(m_server->totalRequests(), 3);
        QCOMPARE(m_server->connectionCount(), 1);
    }

    // A body larger than the writer's queue, while the disk worker is held up
    // and after: the transfer waits for the disk and the file completes whole.
    void aDownloadWaitsForTheDisk() {
        // Three times the queue's mark, so the body cannot wait in memory as a whole. The pattern
        // makes a lost or swapped block show in the comparison.
        const QByteArray body = patternedBytes(3 * BackgroundFileWriter::kHighMark);
        ScriptedResponse response;
        response.body = body;
        m_server->respond(u"/media/long.mp4"_s, response);
        // Taken before the download starts, so that its first write already finds the disk worker
        // busy.
        DiskHold hold(m_services->media.disk().writes());

        auto download = capture(m_services->media.downloadToTemp(mediaUrl(u"long.mp4"_s)));
        QTRY_COMPARE(m_server->requestCount(u"/media/long.mp4"_s), 1);
        // Released before the result is waited for; the transfer cannot complete while its writes
        // are held.
        hold.release();
        const auto outcome = QCoro::waitFor(download);

        QVERIFY2(outcome.value, qPrintable(outcome.failure));
        QVERIFY(fileContents(*outcome.value) == body);
        QCOMPARE(cacheEntries().size(), 1);
    }

    // A prune that takes long (its lane held) holds back neither a download's
    // writes nor the look at what is cached.
    void aLongPruneHoldsNothingBack() {
        ScriptedResponse logo;
        logo.body = "logo";
        m_server->respond(u"/media/logo.png"_s, logo);
        const auto cached = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));
        QVERIFY2(cached.value, qPrintable(cached.failure));
        ScriptedResponse longBody;
        longBody.body = patternedBytes(3 * BackgroundFileWriter::kHighMark);
        m_server->respond(u"/media/long.mp4"_s, longBody);
        // The lane is held before the prune is asked for, so the prune stays queued while both
        // downloads below run to their end. If they shared that lane, they would wait behind it.
        DiskHold prune(m_services->media.disk().pruning());
        m_services->media.pruneCache({});

        const auto download = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"long.mp4"_s)));
        // This one is answered from the cache, so it covers the look at the folder, as the long
        // one covers the writes.
        const auto again = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));

        QVERIFY2(download.value, qPrintable(download.failure));
        QVERIFY(fileContents(*download.value) == longBody.body);
        QCOMPARE(again.value, cached.value);
    }

    void anUnusableCacheFolderFailsTheDownload() {
        // A plain file stands where the cache's parent folder should be, so no folder can be made
        // below it, whatever rights the test runs with.
        QFile blocker(m_tmp.filePath(u"not-a-directory"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
        // Changed after the services were built: the folder is looked up when a download asks for
        // it, not once at the start.
        qputenv("XDG_CACHE_HOME", blocker.fileName().toUtf8());
        const auto outcome = outcomeOf(m_services->media.downloadToTemp(mediaUrl(u"logo.png"_s)));
        // Restored before the checks, which may leave the function early, and before cleanup,
        // which looks for the cache folder again.
        qputenv("XDG_CACHE_HOME", cacheHome);
        QVERIFY(!outcome.value);
        QVERIFY2(outcome.failure.contains(u"not-a-directory/pantalla/media"_s),
                 qPrintable(outcome.failure));
        // The folder is prepared before anything is sent, so a folder that cannot be used costs no
        // request.
        QCOMPARE(m_server->totalRequests(), 0);
    }
};

// The network and the timers need an event loop but no window, so the test runs without a display.
QTEST_GUILESS_MAIN(ServicesTest)
#include "test_services.moc"

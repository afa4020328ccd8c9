/*
 * Drives the player's message handler from Qt logging calls to the bytes or lines that come out.
 * One test redirects the real standard output into a file and compares its bytes; the others take
 * lines from an installed sink or a console capture. Scoped helpers change process-wide state (the
 * output descriptor, two environment variables, the message pattern) and put it back when they
 * end, so their nesting matters. Reports may wait in the diagnostic log, so each test flushes it
 * before judging the complete output.
 */
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "platform/log_output.h"
#include "platform/message_handler.h"
#include "support/test_environment.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace pantalla;
using namespace pantalla::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Standard output goes to `path` while this lives, and JOURNAL_STREAM is `journal`
// of it: "this" names the file itself, "other" another one, "none" unsets it.
class StandardOutputInFile {
public:
    // The original descriptor is duplicated before anything else, since dup2 below closes the only
    // other handle this class has on it.
    StandardOutputInFile(const QString& path, const QByteArray& journal)
        : m_saved(::dup(STDOUT_FILENO)) {
        // Text still buffered belongs to the old destination; without this flush it would land in
        // the file and spoil the byte comparison.
        std::fflush(stdout);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                S_IRUSR | S_IWUSR);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
        // JOURNAL_STREAM holds "device:inode" of the stream, so both numbers are read from the
        // descriptor after the redirection.
        struct stat status {};
        ::fstat(STDOUT_FILENO, &status);
        const auto device = static_cast<qulonglong>(status.st_dev);
        const auto inode = static_cast<qulonglong>(status.st_ino);
        if (journal == "this") {
            qputenv("JOURNAL_STREAM", QByteArray::number(device) + ':' + QByteArray::number(inode));
        } else if (journal == "other") {
            // Same device but the next inode: for a file with inode 70 the variable says 71, so it
            // doesn't match standard output.
            qputenv("JOURNAL_STREAM",
                    QByteArray::number(device) + ':' + QByteArray::number(inode + 1));
        }
        // Installed only once the descriptor and the variable are in place, so the handler starts
        // out with both as the test wants them.
        installMessageHandler();
    }
    // Both flushes come before the descriptor is restored, so waiting reports and buffered text
    // still go to the file.
    ~StandardOutputInFile() {
        DiagnosticLog::instance().flush();
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        qunsetenv("JOURNAL_STREAM");
        // Installed again now that the descriptor and the variable have changed once more.
        installMessageHandler();
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardOutputInFile(const StandardOutputInFile&) = delete;
    StandardOutputInFile& operator=(const StandardOutputInFile&) = delete;

private:
    int m_saved;
};

// QT_MESSAGE_PATTERN is `pattern` while this lives; unset when empty.
class MessagePattern {
public:
    explicit MessagePattern(const QByteArray& pattern) {
        if (!pattern.isEmpty()) {
            qputenv("QT_MESSAGE_PATTERN", pattern);
            // Changing the variable alone does not reshape a pattern Qt has already loaded, so it
            // is set directly as well.
            qSetMessagePattern(QString::fromUtf8(pattern));
        }
    }
    ~MessagePattern() {
        qunsetenv("QT_MESSAGE_PATTERN");
        // This is Qt's default pattern: the category goes before the message unless it is the
        // default one.
        qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    }
    MessagePattern(const MessagePattern&) = delete;
    MessagePattern& operator=(const MessagePattern&) = delete;
};

}  // namespace

class MessageHandlerTest : public QObject {
    Q_OBJECT

    QtMessageHandler m_framework = nullptr;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Qt hands out the current handler only in exchange for another, so it is swapped out and
        // put straight back.
        m_framework = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_framework);
    }

    // Between tests, the framework's handler again: a failure must reach it.
    void cleanup() { qInstallMessageHandler(m_framework); }

    // What the player says, byte for byte on its standard output: the console's
    // lines as they were said, the areas' reports after their names, Qt's own
    // after their category; under the journal, each line after its priority.
    void linesReachStandardOutput_data() {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("expected");
        // The "<3>" here is part of the message and must come through as plain text. Only the
        // first line of the two-line message carries the category.
        const QByteArray plain =
            "reseteaaaaaaaaaaaa...\n"
            "<3>colour from a document \n"
            "Exception: Error al cargar display\n"
            "pantalla.video: no se pudo reproducir a.mp4: formato no admitido\n"
            "No se pudo construir la pantalla principal\n"
            "qt.multimedia: two\n"
            "lines\n";
        QTest::newRow("no journal") << QByteArray("none") << QByteArray() << plain;
        QTest::newRow("journal of another file") << QByteArray("other") << QByteArray() << plain;
        // The pattern shapes the reports only; the three console lines stay as they were said.
        QTest::newRow("a message pattern")
            << QByteArray("none") << QByteArray("@%{type} %{category}| %{message}")
            << QByteArray(
                   "reseteaaaaaaaaaaaa...\n"
                   "<3>colour from a document \n"
                   "Exception: Error al cargar display\n"
                   "@warning pantalla.video| no se pudo reproducir a.mp4: formato no admitido\n"
                   "@critical pantalla| No se pudo construir la pantalla principal\n"
                   "@warning qt.multimedia| two\n"
                   "lines\n");
        // Each line gets its own priority: 6 for information, 4 for a warning, 3 for a critical
        // message. The second line of "two\nlines" therefore has its own "<4>", and text that
        // itself begins with "<3>" stays behind a real "<6>".
        QTest::newRow("journal of standard output")
            << QByteArray("this") << QByteArray()
            << QByteArray(
                   "<6>reseteaaaaaaaaaaaa...\n"
                   "<6><3>colour from a document \n"
                   "<4>Exception: Error al cargar display\n"
                   "<4>pantalla.video: no se pudo reproducir a.mp4: formato no admitido\n"
                   "<3>No se pudo construir la pantalla principal\n"
                   "<4>qt.multimedia: two\n"
                   "<4>lines\n");
    }
    void linesReachStandardOutput() {
        QFETCH(QByteArray, journal);
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, expected);
        const QString path = m_dir.filePath(u"stdout"_s);
        // Declared outside the block so that the pattern is already set when the redirection
        // installs the handler, and is still set when its destructor flushes.
        const MessagePattern shaped(pattern);
        {
            VirtualTime time;
            const StandardOutputInFile redirected(path, journal);
            const QLoggingCategory qtMultimedia("qt.multimedia");
            qCInfo(lcConsole).nospace().noquote() << "reseteaaaaaaaaaaaa...";
            qCInfo(lcConsole).nospace().noquote() << "<3>colour from a document ";
            qCWarning(lcConsole).nospace().noquote() << "Exception: Error al cargar display";
            qCWarning(lcVideo).noquote() << "no se pudo reproducir a.mp4: formato no admitido";
            qCCritical(lcPlayer).noquote() << "No se pudo construir la pantalla principal";
            qCWarning(qtMultimedia).noquote() << "two\nlines";
        }
        // Read only after the block has ended, because the redirection's destructor writes out
        // what was still waiting.
        QCOMPARE(fileContents(path), expected);
    }

    // A burst of reports is held to the log's bound and spread over seconds, with
    // one warning of how many were dropped; the console's lines go out at once
    // all the while, in the middle of the burst.
    void reportsKeepTheRateBoundAndConsoleLinesDoNotWait() {
        VirtualTime time;
        std::vector<LogLine> written;
        installMessageHandler();
        const LogOutput::Sink previous = LogOutput::standardOutput().installSink(
            [&written](const LogLine& line) { written.push_back(line); });
        const QString report(100, u'r');
        // Counting only the 100 characters of each report, the burst is four times what the queue
        // may hold, so some must be dropped.
        const auto burst = static_cast<int>(4 * DiagnosticLog::kQueueBytes / 100);
        for (int i = 0; i < burst; ++i) {
            qCWarning(lcCache).noquote() << report;
        }
        qCInfo(lcConsole).nospace().noquote() << "7";
        // The count includes the console line just said, which is why the last of these entries
        // must be "7".
        const qsizetype writtenAtOnce = std::ssize(written);
        const qsizetype pending = DiagnosticLog::instance().pendingBytes();
        time.advance(60s);
        DiagnosticLog::instance().flush();
        // The sink refers to the local vector, and a failed check returns at once, so the former
        // sink is back before the first check.
        LogOutput::standardOutput().installSink(previous);

        QCOMPARE(written.at(writtenAtOnce - 1).text, u"7"_s);
        // At 100 bytes a line, the allowance of 200 covers the console line and leaves less than
        // one report above a second's worth.
        QVERIFY2(writtenAtOnce * 100 < DiagnosticLog::kBytesPerSecond + 200,
                 qPrintable(QString::number(writtenAtOnce)));
        QVERIFY(pending <= DiagnosticLog::kQueueBytes);
        const LogLine& notice = written.back();
        QVERIFY2(notice.text.startsWith(u"pantalla: se omitieron "_s), qPrintable(notice.text));
        QCOMPARE(notice.priority, LogPriority::warning);
        // All lines but two are reports: the console line and the closing notice are taken off.
        // The notice must then account for the rest of the burst, so that written and dropped
        // reports add up.
        const qsizetype reports = std::ssize(written) - 2;
        QCOMPARE(notice.text,
                 u"pantalla: se omitieron %1 líneas del registro"_s.arg(burst - reports));
        QVERIFY(reports < burst / 2);
        QCOMPARE(written.front().text, u"pantalla.cache: "_s + report);
        QCOMPARE(written.front().priority, LogPriority::warning);
    }

    // Lines said on another thread reach the log on the GUI thread, whole.
    void linesFromAnotherThreadJoinTheLog() {
        VirtualTime time;
        ConsoleCapture console;
        std::thread([] {
            for (int i = 0; i < 50; ++i) {
                qCWarning(lcVideo).noquote() << u"hilo %1"_s.arg(i);
            }
        }).join();
        // The thread has ended, yet nothing is out: its lines wait until this thread handles its
        // events, and the flush then writes those the log still holds.
        QVERIFY(console.lines().isEmpty());
        QCoreApplication::processEvents();
        DiagnosticLog::instance().flush();
        QCOMPARE(console.lines().size(), 50);
        QCOMPARE(console.lines().first(), u"pantalla.video: hilo 0"_s);
        QCOMPARE(console.lines().last(), u"pantalla.video: hilo 49"_s);
    }
};

QTEST_GUILESS_MAIN(MessageHandlerTest)
#include "test_message_handler.moc"

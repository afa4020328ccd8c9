/*
 * Tests a BackgroundFileWriter on a real temporary folder. A piece given to take() counts as
 * pending until the disk worker's write lane has dealt with it, and commit() ends with the file at
 * its target or with a failure text. DiskHold stops that lane so a test can look at the state in
 * between, and FileSizeLimit makes a write fail. Since the lane runs apart from the test thread,
 * results are awaited with outcomeOf() or the QTRY macros.
 */
#include "services/background_file_writer.h"
#include "services/disk_worker.h"
#include "support/disk_hold.h"
#include "support/file_size_limit.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

class FileWriterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // One worker serves all tests in turn. It is declared after m_dir and so destroyed before it,
    // while the folder still exists.
    DiskWorker m_disk;

    [[nodiscard]] QString target() const { return m_dir->filePath(u"clip.mp4"_s); }
    [[nodiscard]] QStringList entries() const {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    // Runs before each test and each data row; replacing m_dir deletes the former folder, so no
    // row sees another's files.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void piecesArriveWholeAndInOrder_data() {
        QTest::addColumn<QList<qsizetype>>("pieces");
        QTest::newRow("no piece") << QList<qsizetype>{};
        QTest::newRow("one byte") << QList<qsizetype>{1};
        // The empty piece must change nothing, and the last one alone exceeds the high mark, so
        // take() has to accept a piece of that size.
        QTest::newRow("pieces of every size") << QList<qsizetype>{
            1, 4096, 0, 3 * 1024 * 1024 + 7, 12, BackgroundFileWriter::kHighMark + 1};
    }
    void piecesArriveWholeAndInOrder() {
        QFETCH(QList<qsizetype>, pieces);
        const QByteArray all =
            patternedBytes(std::accumulate(pieces.cbegin(), pieces.cend(), qsizetype{0}));
        {
            BackgroundFileWriter writer(target(), m_disk.writes());
            qsizetype at = 0;
            for (const qsizetype size : pieces) {
                // In the mixed row the first slices start at 0, 1, 4097, 4097 and 3149832: the
                // empty piece does not move the offset.
                writer.take(all.mid(at, size));
                at += size;
            }
            const auto outcome = outcomeOf(writer.commit());
            QVERIFY2(outcome.value, qPrintable(outcome.failure));
            QCOMPARE(writer.pendingBytes(), 0);
        }
        QVERIFY(fileContents(target()) == all);
        QCOMPARE(entries(), QStringList{u"clip.mp4"_s});
    }

    // The calling thread hands the pieces over and goes on: nothing reaches the
    // disk, and nothing replaces the target, until the disk worker runs.
    void theCallerNeverWritesItself() {
        QFile previous(target());
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("the file before");
        previous.close();
        DiskHold hold(m_disk.writes());
        BackgroundFileWriter writer(target(), m_disk.writes());
        writer.take(QByteArray(1024 * 1024, 'a'));
        writer.take(QByteArray(1024 * 1024, 'b'));
        // Only started, not awaited: the lane is held, so waiting for the outcome here could not
        // end in a commit.
        auto committing = capture(writer.commit());
        bool committed = false;
        committing.then([&committed](const auto&) { committed = true; });
        // Gives a commit that finished too early the chance to run its callback, so the check
        // below means something.
        QCoreApplication::processEvents();

        QVERIFY(!committed);
        QCOMPARE(writer.pendingBytes(), 2 * 1024 * 1024);  // not one byte written yet
        QCOMPARE(fileContents(target()), QByteArray("the file before"));
        QCOMPARE(entries(), QStringList{u"clip.mp4"_s});

        hold.release();
        QTRY_VERIFY(committed);
        QCOMPARE(fileContents(target()),
                 QByteArray(1024 * 1024, 'a') + QByteArray(1024 * 1024, 'b'));
        QCOMPARE(entries(), QStringList{u"clip.mp4"_s});
    }

    // Full above the high mark; room again, once, when the worker brings the
    // queue under the low mark.
    void fullUntilTheDiskCatchesUp() {
        DiskHold hold(m_disk.writes());
        BackgroundFileWriter writer(target(), m_disk.writes());
        QSignalSpy room(&writer, &BackgroundFileWriter::hasRoom);
        const QByteArray piece(1024 * 1024, 'p');
        int taken = 0;
        while (!writer.isFull()) {
            writer.take(piece);
            ++taken;
        }
        // Full means strictly above the mark. With a mark of 8 MiB, say, eight pieces reach it
        // without filling the writer and the ninth does: 8 / 1 + 1 = 9. The held lane keeps
        // pending bytes from shrinking meanwhile.
        QCOMPARE(taken, BackgroundFileWriter::kHighMark / piece.size() + 1);

        hold.release();
        QTRY_COMPARE(room.count(), 1);
        QVERIFY(writer.pendingBytes() < BackgroundFileWriter::kLowMark);
        QVERIFY(!writer.isFull());
        QVERIFY(outcomeOf(writer.commit()).value);
        QCOMPARE(QFileInfo(target()).size(), taken * piece.size());
        // Draining the rest of the queue must not signal room a second time.
        QCOMPARE(room.count(), 1);
    }

    void aWriterDroppedOrDiscardedLeavesNothing_data() {
        QTest::addColumn<bool>("discardFirst");
        QTest::newRow("dropped") << false;
        QTest::newRow("discarded") << true;
    }
    void aWriterDroppedOrDiscardedLeavesNothing() {
        QFETCH(bool, discardFirst);
        {
            BackgroundFileWriter writer(target(), m_disk.writes());
            writer.take(QByteArray(64 * 1024, 'x'));
            if (discardFirst) {
                QVERIFY(outcomeOf(writer.discard()).value);
                QCOMPARE(entries(), QStringList());
            }
        }
        // A dropped writer leaves no task to wait for, so the folder is polled.
        QTRY_COMPARE(entries(), QStringList());
    }

    // A write the disk refuses fails the commit with the system's reason, leaves
    // no file behind, and refuses the pieces that come after it.
    void aFailedWriteFailsTheCommit() {
        BackgroundFileWriter writer(target(), m_disk.writes());
        {
            const FileSizeLimit limit(64 * 1024);
            writer.take(QByteArray(256 * 1024, 'x'));
            // The limit has to last until the worker has tried the write; lifted earlier, the 256
            // KiB would fit. Pending bytes reach 0 after a failed write too.
            QTRY_VERIFY_WITH_TIMEOUT(writer.pendingBytes() == 0, 10000);
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.take(QByteArray("more")));
        const auto outcome = outcomeOf(writer.commit());
        QVERIFY(!outcome.value);
        QVERIFY2(outcome.failure.contains(u"large"_s, Qt::CaseInsensitive),
                 qPrintable(outcome.failure));
        QCOMPARE(entries(), QStringList());
    }

    // The folder is made on the lane when missing; where it cannot be (a file
    // stands in its place) the pieces and the commit fail, and nothing is written.
    void theFolderIsMadeOnTheLaneOrTheCommitFails_data() {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("missing folder") << false;
        QTest::newRow("a file in the folder's place") << true;
    }
    void theFolderIsMadeOnTheLaneOrTheCommitFails() {
        QFETCH(bool, blocked);
        if (blocked) {
            QFile file(m_dir->filePath(u"media"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = m_dir->filePath(u"media/clip.mp4"_s);
        BackgroundFileWriter writer(path, m_disk.writes());
        // Lets the folder job finish first, so that take() already knows of a failure; without
        // this wait the blocked row could have its piece accepted.
        m_disk.waitForDone();
        if (blocked) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.take(QByteArray("x")));
        } else {
            writer.take(QByteArray("x"));
        }
        const auto outcome = outcomeOf(writer.commit());
        QCOMPARE(outcome.value.has_value(), !blocked);
        QCOMPARE(QFileInfo(path).isFile(), !blocked);
        if (blocked) {
            QVERIFY2(outcome.failure.contains(path), qPrintable(outcome.failure));
        }
    }
};

QTEST_GUILESS_MAIN(FileWriterTest)
#include "test_file_writer.moc"

#include "support/file_size_limit.h"
#include "support/task_outcome.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Runs the store probe, a second program, with its user configuration in `configHome`.
QString runProbe(const QString& configHome, const QStringList& arguments) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome);
    probe.setProcessEnvironment(environment);
    probe.start(qEnvironmentVariable("PANTALLA_STORE_PROBE"), arguments);
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return u"probe failed: "_s + QString::fromUtf8(probe.readAllStandardError());
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

}  // namespace

class LocalStorageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A fresh store file for one test; the store is opened again on next use.
    QString freshStore(const QString& name) {
        const QString path = m_dir.filePath(name);
        LocalStorageUtil::relocate(path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanupTestCase() { LocalStorageUtil::relocate({}); }

    void nothingStoredYieldsNone() {
        freshStore(u"empty.ini"_s);
        const auto read = outcomeOf(LocalStorageUtil::getDisplayId());
        QCOMPARE(read.failure, QString());
        QVERIFY(read.value.has_value());
        QVERIFY(!read.value->has_value());
    }

    // The value reaches the file, and reads work on the copy in memory: a change
    // made to the file behind the open store's back is not seen in this process.
    void savedValueIsReadFromMemoryAndWrittenToFile() {
        const QString path = freshStore(u"saved.ini"_s);
        const QString id = u"0d4c5e3a-8b1f-4c2d-9e7a-1f2b3c4d5e6f"_s;
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(id)).value);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().contains("display_id=" + id.toUtf8()), qPrintable(path));
        file.close();

        writeFile(path, "[General]\ndisplay_id=someone-else\n");
        QCOMPARE(outcomeOf(LocalStorageUtil::getDisplayId()).value->value_or(QString()), id);
    }

    void valueKinds_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");  // the identifier, or "error"
        QTest::newRow("text") << QByteArray("display_id=abc-123") << u"abc-123"_s;
        QTest::newRow("quoted text with a comma") << QByteArray("display_id=\"a, b\"") << u"a, b"_s;
        QTest::newRow("list") << QByteArray("display_id=a, b") << u"error"_s;
        QTest::newRow("rectangle") << QByteArray("display_id=@Rect(1 2 3 4)") << u"error"_s;
        QTest::newRow("bytes") << QByteArray("display_id=@ByteArray(abc)") << u"error"_s;
    }

    // Only text is an identifier; any other kind of value is an error for the caller.
    void valueKinds() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        const QString path = freshStore(
            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".ini"_s);
        writeFile(path, "[General]\n" + line + "\n");
        const auto read = outcomeOf(LocalStorageUtil::getDisplayId());
        if (expected == u"error"_s) {
            QVERIFY(!read.value);
            QVERIFY2(read.failure.contains(u"no es texto"_s), qPrintable(read.failure));
        } else {
            QCOMPARE(read.failure, QString());
            QCOMPARE(read.value->value_or(QString()), expected);
        }
    }

    // A store that cannot be opened fails the call; the next call opens it anew.
    void unopenableStoreFailsAndIsTriedAgain() {
        const QString path = freshStore(u"blocked.ini"_s);
        QVERIFY(QDir().mkpath(path));  // a folder where the file belongs cannot be read
        const auto first = outcomeOf(LocalStorageUtil::getDisplayId());
        QVERIFY(!first.value);
        QVERIFY2(first.failure.contains(path), qPrintable(first.failure));
        QVERIFY2(first.failure.contains(u"es una carpeta y no un archivo"_s),
                 qPrintable(first.failure));
        QVERIFY(outcomeOf(LocalStorageUtil::saveDisplayId(u"x"_s)).failure.contains(path));

        QVERIFY(QDir(path).removeRecursively());
        writeFile(path, "[General]\ndisplay_id=found\n");
        QCOMPARE(outcomeOf(LocalStorageUtil::getDisplayId()).value->value_or(QString()),
                 u"found"_s);
    }

    void failedWriteReachesTheCaller_data() {
        QTest::addColumn<QString>("store");  // in the temporary folder
        QTest::addColumn<QString>("reason");
        // Permissions stop no write of a test run as root; these faults do.
        QTest::newRow("a file where the folder belongs")
            << u"not-a-folder/store.ini"_s
            << u"«%1» es un archivo y no una carpeta"_s.arg(m_dir.filePath(u"not-a-folder"_s));
        QTest::newRow("a disk that takes no more (file-size limit)")
            << u"full/store.ini"_s
            << u"no se pudo escribir en la carpeta ("_s +
                   QString::fromLocal8Bit(std::strerror(EFBIG)) + u')';
    }

    // A write that fails reaches the caller with the folder and the reason, and
    // prints nothing itself; this process goes on seeing the new value, and a
    // later write, once the fault is gone, stores it.
    void failedWriteReachesTheCaller() {
        QFETCH(QString, store);
        QFETCH(QString, reason);
        const QString path = freshStore(store);
        const QString folder = QFileInfo(path).absolutePath();
        const bool sizeLimited = store.startsWith(u"full"_s);
        if (sizeLimited) {
            QVERIFY(QDir().mkpath(folder));
        } else {
            writeFile(folder, "x");
        }
        ConsoleCapture console;
        Outcome<Done> save;
        {  // checked after the limit: the test's own report may go to a file
            std::optional<FileSizeLimit> limit;
            if (sizeLimited) {
                QVERIFY(limit.emplace(8).applied());
            }
            save = outcomeOf(LocalStorageUtil::saveDisplayId(u"kept-in-memory"_s));
        }
        QVERIFY(!save.value);
        QVERIFY2(save.failure.startsWith(u"No se pudo guardar display_id en "_s + folder),
                 qPrintable(save.failure));
        QVERIFY2(save.failure.contains(reason), qPrintable(save.failure));
        QCOMPARE(console.lines(), QStringList());
        QCOMPARE(outcomeOf(LocalStorageUtil::getDisplayId()).value->value_or(QString()),
                 u"kept-in-memory"_s);

        if (!sizeLimited) {
            QVERIFY(QFile::remove(folder));
        }
        QCOMPARE(outcomeOf(LocalStorageUtil::saveDisplayId(u"stored-later"_s)).failure, QString());
        QVERIFY2(fileContents(path).contains("display_id=stored-later"),
                 fileContents(path).constData());
    }

    // A restart is a new process: it reads what the previous one stored, from the
    // user's configuration folder.
    void survivesARestart() {
        const QString configHome = m_dir.filePath(u"config-home"_s);
        QCOMPARE(runProbe(configHome, {u"get"_s}), u"(none)"_s);
        QCOMPARE(runProbe(configHome, {u"save"_s, u"7f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"_s}),
                 QString());
        QVERIFY(QFile::exists(configHome + u"/pantalla/pantalla.ini"_s));
        QCOMPARE(runProbe(configHome, {u"get"_s}), u"7f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"_s);
    }
};

QTEST_GUILESS_MAIN(LocalStorageTest)
#include "test_local_storage.moc"

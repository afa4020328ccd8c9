/*
 * Checks which files pruneMediaCache() deletes, and in which order, when age, total size or disk
 * space calls for it. Each data row describes a set of files; the test makes them in a temporary
 * folder with chosen sizes and last uses, prunes once with a fixed clock and a made-up share of
 * free space, then compares the reported removals and what is left in the folder.
 */
#include "services/cache_pruning.h"
#include "services/media_cache.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
// Its 64 bits keep the products below in range: 4096 megabytes are 4294967296 bytes, too many for
// an int.
constexpr qint64 kMegabyte = 1024 * 1024;

// One cached file: its name, size in megabytes, days since a load last used
// it, and whether the display on show uses it.
struct CachedFile {
    QString name;
    int megabytes;
    int daysUnused;
    bool inUse;
};

}  // namespace

Q_DECLARE_METATYPE(QList<CachedFile>)

class CachePruningTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // resize() gives the file its size without writing content. The validators are stored so that
    // the test can see them go with the file, and the last use is set after the writes.
    void makeFile(const CachedFile& cached) {
        const QString path = m_dir.filePath(cached.name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(cached.megabytes * kMegabyte));
        file.close();
        MediaCache::keepValidators(path, {"\"tag\"", {}});
        MediaCache::markUsed(path, kNow.addDays(-cached.daysUnused));
    }

    [[nodiscard]] QStringList remaining() const {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files);
        names.sort();
        return names;
    }

private Q_SLOTS:
    // Runs before each data row. removeRecursively() deletes the folder itself too, so it is made
    // again.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void removesWhatTheLimitsSay_data() {
        QTest::addColumn<QList<CachedFile>>("files");
        QTest::addColumn<int>("limitMegabytes");
        QTest::addColumn<int>("diskFullUntilRemoved");  // removals before the disk has 5% free
        QTest::addColumn<QStringList>("removed");       // in order

        const QList<CachedFile> mixed{
            {u"a-old-unused.png"_s, 1, 8, false},    {u"b-old-in-use.png"_s, 1, 30, true},
            {u"c-recent-unused.png"_s, 1, 6, false}, {u"d-recent-in-use.png"_s, 1, 0, true},
            {u"e-older-unused.mp4"_s, 1, 3, false},
        };
        QTest::newRow("unused for more than 7 days")
            << mixed << 4096 << 0 << QStringList{u"a-old-unused.png"_s};
        // Five files of 1 MB against a limit of 3: a goes for its 8 days, then c with 6, and the 3
        // MB left fit, so e stays.
        QTest::newRow("over the size limit: least recently used first")
            << mixed << 3 << 0 << QStringList{u"a-old-unused.png"_s, u"c-recent-unused.png"_s};
        QTest::newRow("disk nearly full: least recently used first")
            << mixed << 4096 << 2 << QStringList{u"a-old-unused.png"_s, u"c-recent-unused.png"_s};
        QTest::newRow("files in use stay, whatever the limits")
            << mixed << 0 << 100
            << QStringList{u"a-old-unused.png"_s, u"c-recent-unused.png"_s,
                           u"e-older-unused.mp4"_s};
        // The copy is 9 days unused and the limit is 0, yet it stays: its name continues that of a
        // file in use.
        QTest::newRow("the temporary copy of a file in use stays")
            << QList<CachedFile>{{u"d-recent-in-use.png"_s, 1, 0, true},
                                 {u"d-recent-in-use.png.Xy12Ab"_s, 1, 9, false}}
            << 0 << 0 << QStringList();
    }
    void removesWhatTheLimitsSay() {
        QFETCH(QList<CachedFile>, files);
        QFETCH(int, limitMegabytes);
        QFETCH(int, diskFullUntilRemoved);
        QFETCH(QStringList, removed);
        QSet<QString> inUse;
        QStringList all;
        for (const CachedFile& file : files) {
            makeFile(file);
            all.append(file.name);
            if (file.inUse) {
                inUse.insert(file.name);
            }
        }
        CacheLimits limits;
        limits.maxBytes = limitMegabytes * kMegabyte;
        const int before = static_cast<int>(files.size());
        // Counts the files gone from the folder at each call, so the answer changes while pruning
        // runs. With diskFullUntilRemoved at 2 it is 0.01 until the second removal and 0.5 from
        // then on, below and above the 5% mark.
        const auto freeFraction = [&] {
            const int gone = before - static_cast<int>(remaining().size());
            return gone >= diskFullUntilRemoved ? 0.5 : 0.01;
        };

        const std::vector<CacheRemoval> removals =
            pruneMediaCache(m_dir.path(), inUse, limits, kNow, freeFraction);

        QStringList removedNames;
        for (const CacheRemoval& removal : removals) {
            removedNames.append(removal.fileName);
            QVERIFY(!removal.reason.isEmpty());
            QVERIFY(MediaCache::validatorsOf(m_dir.filePath(removal.fileName)).isEmpty());
        }
        QCOMPARE(removedNames, removed);
        for (const QString& name : removed) {
            all.removeOne(name);
        }
        all.sort();
        QCOMPARE(remaining(), all);
    }
};

QTEST_GUILESS_MAIN(CachePruningTest)
#include "test_cache_pruning.moc"

/*
 * Trims a cache folder to its age, size and free-disk limits and measures the disk that holds it.
 * Pruning lists the folder once, sets aside the files in use, removes stale ones, then walks the
 * rest from oldest to newest while a limit is still exceeded. The disk figures come from a fresh
 * query per call, and an unmeasurable disk counts as having room.
 */
#include "services/cache_pruning.h"

#include "services/media_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace pantalla {

namespace {

bool isInUse(const QString& fileName, const QSet<QString>& inUse) {
    return std::any_of(inUse.begin(), inUse.end(),
                       [&fileName](const QString& used) { return fileName.startsWith(used); });
}

}  // namespace

std::vector<CacheRemoval> pruneMediaCache(const QString& directory, const QSet<QString>& inUse,
                                          const CacheLimits& limits, const QDateTime& now,
                                          const std::function<double()>& freeFraction) {
    // Least recently used first.
    QFileInfoList unused;
    qint64 total = 0;
    for (const QFileInfo& file : QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                               QDir::Time | QDir::Reversed)) {
        // Files in use count towards the total although they cannot be removed, so the cache may
        // stay over maxBytes.
        total += file.size();
        if (!isInUse(file.fileName(), inUse)) {
            unused.append(file);
        }
    }
    const QDateTime staleBefore = now.addSecs(-std::chrono::seconds(limits.unusedFor).count());
    std::vector<CacheRemoval> removed;
    // The total drops only after a successful removal, so a file that could not be removed still
    // weighs on the next ones.
    const auto take = [&](const QFileInfo& file, const QString& reason) {
        if (MediaCache::remove(file.filePath())) {
            total -= file.size();
            removed.push_back({file.fileName(), reason});
        }
    };
    QFileInfoList kept;
    for (const QFileInfo& file : unused) {
        if (file.lastModified() < staleBefore) {
            take(
                file,
                QStringLiteral("sin usar desde %1").arg(file.lastModified().toString(Qt::ISODate)));
        } else {
            kept.append(file);
        }
    }
    // Limits are tested anew before each file: with maxBytes at 100, a total of 105 and an oldest
    // file of 10, one removal gives 95 and only free space matters afterwards.
    for (const QFileInfo& file : kept) {
        if (total > limits.maxBytes) {
            take(file, QStringLiteral("la caché supera %1 MB")
                           .arg(limits.maxBytes / (qint64{1024} * 1024)));
        } else if (freeFraction() < limits.minFreeFraction) {
            take(file, QStringLiteral("queda menos del %1 % del disco libre")
                           .arg(limits.minFreeFraction * 100));
        }
    }
    return removed;
}

double freeFractionOfDiskHolding(const QString& path) {
    const QStorageInfo disk(path);
    if (!disk.isValid() || disk.bytesTotal() <= 0) {
        return 1.0;
    }
    return static_cast<double>(disk.bytesAvailable()) / static_cast<double>(disk.bytesTotal());
}

qint64 roomOnDiskHolding(const QString& path, double keptFreeFraction) {
    const QStorageInfo disk(path);
    if (!disk.isValid() || disk.bytesTotal() <= 0) {
        return std::numeric_limits<qint64>::max();
    }
    const auto kept =
        static_cast<qint64>(keptFreeFraction * static_cast<double>(disk.bytesTotal()));
    // With 100 units in total, 0.05 kept and 8 available, 3 may be written; with 4 available the
    // difference is -1, clamped to 0.
    return std::max<qint64>(0, disk.bytesAvailable() - kept);
}

}  // namespace pantalla

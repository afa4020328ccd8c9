#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace pantalla {

// How much the media cache may keep.
struct CacheLimits {
    qint64 maxBytes = qint64{4096} * 1024 * 1024;
    double minFreeFraction = 0.05;  // of the disk that holds the cache
    std::chrono::hours unusedFor{24 * 7};
};

// One file taken out of the cache, and why.
struct CacheRemoval {
    QString fileName;
    QString reason;
};

// Removes from the cache folder `directory` the files that no name in `inUse`
// begins (so a file in use and its temporary copies stay): first those last
// used before `now` - unusedFor, then, while the folder holds more than
// maxBytes or `freeFraction()` of its disk is under minFreeFraction, the others,
// least recently used first. Touches nothing but that folder's files and their
// validators, so it may run on a worker thread.
[[nodiscard]] std::vector<CacheRemoval> pruneMediaCache(
    const QString& directory, const QSet<QString>& inUse, const CacheLimits& limits,
    const QDateTime& now, const std::function<double()>& freeFraction);

// The share of the disk holding `path` that is free to this user, from 0 to 1.
[[nodiscard]] double freeFractionOfDiskHolding(const QString& path);

// The bytes this user may still write to the disk holding `path` while
// `keptFreeFraction` of it stays free; 0 once less is free. Unbounded where the
// disk cannot be measured.
[[nodiscard]] qint64 roomOnDiskHolding(const QString& path, double keptFreeFraction);

}  // namespace pantalla

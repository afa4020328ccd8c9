/*
 * Maps media addresses to files in the cache, downloads the ones that are absent and asks the
 * server again about copies already there. Loads and checks both look the address up on the disk
 * worker first, then meet in transferInto, so a load and a check of one file share a running
 * transfer. m_checkedAt links them: a finished download counts as a check. Coroutines here can
 * outlast the store, so they test a QPointer after an await before touching members.
 */
#include "services/media_store.h"

#include "platform/log_categories.h"
#include "platform/wall_clock.h"
#include "services/media_cache.h"
#include "services/service_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace pantalla {

MediaStore::MediaStore(QUrl baseUrl, CacheLimits cacheLimits, QNetworkAccessManager& network,
                       QObject* parent)
    : QObject(parent),
      m_baseUrl(std::move(baseUrl)),
      m_cacheLimits(cacheLimits),
      m_network(&network),
      m_downloads(cacheLimits) {}

MediaStore::~MediaStore() {
    // Blocks through a prune in progress too. A running transfer shares m_disk, so the worker
    // itself may outlive the store.
    m_disk->waitForDone();
}

QCoro::Task<QHash<QString, QString>> MediaStore::cachedCopies(QStringList urls) {
    QHash<QString, QString> paths;
    for (const QString& url : urls) {
        // An address without a plain file name is left out, so callers see it as not cached.
        if (const auto path = MediaCache::pathFor(url)) {
            paths.insert(url, *path);
        }
    }
    // The job holds copies and touches no member, since it runs on the housekeeping thread.
    auto lookUp = [paths, now = WallClock::now()] {
        QHash<QString, QString> cached;
        for (auto entry = paths.cbegin(); entry != paths.cend(); ++entry) {
            if (MediaCache::lookUp(entry.value(), now)) {
                cached.insert(entry.key(), entry.value());
            }
        }
        return cached;
    };
    QHash<QString, QString> cached = co_await m_disk->run(std::move(lookUp));
    co_return cached;
}

QCoro::Task<QString> MediaStore::downloadToTemp(QString url) {
    const std::optional<QString> path = MediaCache::pathFor(url);
    if (!path) {
        throw ServiceError(QStringLiteral("Error al descargar ") + url);
    }
    const QPointer<MediaStore> self(this);
    // Named, not a temporary of the awaited call: this compiler destroys those twice.
    const QStringList urls(1, url);
    const QHash<QString, QString> cached = co_await cachedCopies(urls);
    // A hit is answered even if the store went away during the lookup; only a miss needs it.
    if (!cached.contains(url)) {
        if (!self) {
            throw TransportError(cancelledRequestText(url));
        }
        const std::shared_ptr<MediaDownload> download = transferInto(*path, url);
        co_await MediaDownload::result(download);
        if (self) {
            // Reached only on success, as result() rethrows a failure. Loads sharing one transfer
            // each stamp and emit.
            m_checkedAt.insert(url, WallClock::now());  // fresh from the store
            Q_EMIT mediaDownloaded(*path);
        }
    }
    co_return QString(*path);
}

void MediaStore::checkCachedCopies(const QStringList& urls) {
    const QDateTime now = WallClock::now();
    for (const QString& url : urls) {
        // An invalid time: the check is waiting or under way.
        const auto checked = m_checkedAt.constFind(url);
        if (checked != m_checkedAt.cend() &&
            (!checked->isValid() || checked->secsTo(now) < kCheckEverySeconds)) {
            continue;
        }
        // Marked before queueing, so an address repeated in `urls` is queued once.
        m_checkedAt.insert(url, {});
        m_checksWaiting.append(url);
    }
    startChecks();
}

void MediaStore::startChecks() {
    while (m_checksRunning < kChecksAtOnce && !m_checksWaiting.isEmpty()) {
        // Counted before the call, because check() runs at once up to its first suspension. With a
        // limit of 2 and five waiting, two start and each end starts another.
        ++m_checksRunning;
        check(m_checksWaiting.takeFirst());
    }
}

// A copy that is gone by now is no longer this check's business: the next
// load that wants it downloads it.
QCoro::Task<void> MediaStore::check(QString url) {
    const QPointer<MediaStore> self(this);
    std::optional<QString> failure;
    try {
        const auto path = MediaCache::pathFor(url);
        const QStringList urls(1, url);
        const QHash<QString, QString> cached = co_await cachedCopies(urls);
        // An address with no cache path is never in `cached`, so it ends here without a transfer.
        if (self && path && cached.contains(url)) {
            const std::shared_ptr<MediaDownload> download = transferInto(*path, url);
            co_await MediaDownload::result(download);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        qCWarning(lcCache).noquote()
            << QStringLiteral("no se pudo comprobar %1, se usa la copia guardada: %2")
                   .arg(url, *failure);
    }
    // Stamped after a failure as well, so a failing address waits the full interval before its
    // next check.
    m_checkedAt.insert(url, WallClock::now());
    // Lowered before startChecks(), which would otherwise find this slot still taken.
    --m_checksRunning;
    Q_EMIT cachedCopyChecked(url);
    startChecks();
}

std::shared_ptr<MediaDownload> MediaStore::transferInto(const QString& path, const QString& url) {
    if (!m_network) {
        throw TransportError(cancelledRequestText(url));
    }
    return m_downloads.into(path, url, *m_network, m_disk);
}

void MediaStore::pruneCache(const QSet<QString>& inUse) {
    QSet<QString> kept;
    for (const QString& path : inUse) {
        kept.insert(QFileInfo(path).fileName());
    }
    // Running targets are protected too, and are gathered here because the pruning thread must not
    // read m_downloads.
    for (const QString& path : m_downloads.targets()) {
        kept.insert(QFileInfo(path).fileName());
    }
    // The removals are told on the GUI thread, also when the store is gone by then;
    // at exit an untold end is simply dropped with the event queue.
    m_disk->pruning().start([directory = MediaCache::folder(), kept, limits = m_cacheLimits,
                             now = WallClock::now(), self = QPointer<MediaStore>(this)] {
        std::vector<CacheRemoval> removed =
            pruneMediaCache(directory, kept, limits, now,
                            [&directory] { return freeFractionOfDiskHolding(directory); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [removed = std::move(removed), self] {
                for (const CacheRemoval& removal : removed) {
                    qCWarning(lcCache).noquote() << QStringLiteral("se borra de la caché %1: %2")
                                                        .arg(removal.fileName, removal.reason);
                }
                // Tested on the application object's thread, and emitted even when nothing was
                // removed.
                if (self) {
                    Q_EMIT self->cachePruned();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pantalla

#include "services/media_download.h"

#include "services/background_file_writer.h"
#include "services/disk_worker.h"
#include "services/http_get.h"
#include "services/media_cache.h"
#include "services/service_error.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace pantalla {

namespace {

constexpr int kMediaOk = 200;
constexpr int kNotModified = 304;

// What the disk says of a target before its transfer.
struct CachedCopy {
    bool exists = false;
    CacheValidators validators;
    QString failure;  // the cache folder cannot be made
    BodyLimit limit;
};

// What one file may add to the cache: no more than the cache's whole limit
// (the pruning makes room among the others afterwards), and no more than
// leaves the share of its disk that the cache keeps free. The disk is measured
// once per transfer, on the disk worker, as the transfer starts.
BodyLimit bodyLimitFor(const QString& path, const CacheLimits& limits) {
    const qint64 room = roomOnDiskHolding(QFileInfo(path).path(), limits.minFreeFraction);
    if (room < limits.maxBytes) {
        return {room, QStringLiteral("el archivo dejaría libre menos del %1 % del disco")
                          .arg(limits.minFreeFraction * 100, 0, 'g', 3)};
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    return {limits.maxBytes, QStringLiteral("el archivo supera el límite de la caché (%1 MiB)")
                                 .arg(static_cast<double>(limits.maxBytes) / kMiB, 0, 'g', 6)};
}

}  // namespace

MediaDownload::MediaDownload(QString path, QString url, QNetworkAccessManager& network,
                             std::shared_ptr<DiskWorker> disk, CacheLimits limits)
    : m_path(std::move(path)),
      m_url(std::move(url)),
      m_network(&network),
      m_disk(std::move(disk)),
      m_limits(limits) {}

std::shared_ptr<MediaDownload> MediaDownloads::into(const QString& path, const QString& url,
                                                    QNetworkAccessManager& network,
                                                    const std::shared_ptr<DiskWorker>& disk) {
    if (auto running = m_underWay.value(path).lock(); running && !running->isDone()) {
        return running;
    }
    m_underWay.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto download = std::make_shared<MediaDownload>(path, url, network, disk, m_limits);
    m_underWay.insert(path, download);
    MediaDownload::run(download);  // runs on by itself; `download` keeps it alive until its end
    return download;
}

QStringList MediaDownloads::targets() const {
    QStringList running;
    for (auto entry = m_underWay.cbegin(); entry != m_underWay.cend(); ++entry) {
        if (const auto download = entry.value().lock(); download && !download->isDone()) {
            running.append(entry.key());
        }
    }
    return running;
}

QCoro::Task<QString> MediaDownload::result(std::shared_ptr<MediaDownload> download) {
    if (!download->m_done) {
        co_await qCoro(download.get(), &MediaDownload::finished);
    }
    if (download->m_failure) {
        std::rethrow_exception(download->m_failure);
    }
    // A copy: QCoro moves from a non-const lvalue handed to co_return, and
    // every waiter needs the path.
    co_return QString(download->m_path);
}

QCoro::Task<void> MediaDownload::run(std::shared_ptr<MediaDownload> download) {
    try {
        co_await download->transfer();
    } catch (...) {
        download->m_failure = std::current_exception();
    }
    download->m_done = true;
    Q_EMIT download->finished();
}

// The body goes to a temporary file beside the target, which replaces the
// target only once complete: a failed or cut transfer leaves no file behind,
// and a cached copy in place stays until a new one is whole. With a cached
// copy the request is conditional: a 304 keeps the copy. Every disk step runs
// on the disk worker; a failure is reported only once the temporary file is gone.
QCoro::Task<void> MediaDownload::transfer() const {
    auto lookUp = [path = m_path, limits = m_limits]() -> CachedCopy {
        CachedCopy copy;
        if (!QDir().mkpath(QFileInfo(path).path())) {
            copy.failure = QStringLiteral("no se puede crear la carpeta de la caché: ") +
                           QFileInfo(path).path();
            return copy;
        }
        copy.exists = QFileInfo::exists(path);
        if (copy.exists) {
            copy.validators = MediaCache::validatorsOf(path);
        }
        copy.limit = bodyLimitFor(path, limits);
        return copy;
    };
    const CachedCopy copy = co_await m_disk->run(std::move(lookUp));
    if (!copy.failure.isEmpty()) {
        throw std::runtime_error(copy.failure.toStdString());
    }
    const bool cached = copy.exists;
    const CacheValidators& held = copy.validators;
    if (!m_network) {
        throw TransportError(cancelledRequestText(m_url));
    }
    BackgroundFileWriter file(m_path, m_disk->writes());
    std::exception_ptr failure;
    HttpResponseHead head;
    try {
        head = co_await httpGet(
            *m_network, QUrl(m_url, QUrl::TolerantMode),
            [](int status) { return status == kMediaOk; }, file, copy.limit, held);
        if (head.status != kMediaOk && !(cached && head.status == kNotModified)) {
            throw ServiceError(QStringLiteral("Error al descargar ") + m_url);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || head.status == kNotModified) {
        co_await file.discard();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    // Until the new copy has its own validators it has none: a stop in
    // between costs one full download, never a stale copy taken for current.
    auto forget = [path = m_path] { MediaCache::keepValidators(path, {}); };
    co_await m_disk->run(std::move(forget));
    co_await file.commit();
    auto keep = [path = m_path, validators = head.validators] {
        MediaCache::keepValidators(path, validators);
    };
    co_await m_disk->run(std::move(keep));
}

}  // namespace pantalla

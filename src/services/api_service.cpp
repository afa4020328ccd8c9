#include "services/api_service.h"

#include "models/json_text.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "platform/wall_clock.h"
#include "services/background_file_writer.h"
#include "services/http_get.h"
#include "services/media_cache.h"
#include "services/response_text.h"
#include "services/service_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace pantalla {

namespace {

constexpr int kFirstFailingStatus = 210;

// A display document is some kilobytes, one of two hundred sections well under
// a megabyte: anything near this is a fault of the service.
constexpr qint64 kMaxDocumentBytes = qint64{16} * 1024 * 1024;

BodyLimit documentLimit() {
    return {kMaxDocumentBytes, QStringLiteral("el documento supera %1 MiB")
                                   .arg(kMaxDocumentBytes / (qint64{1024} * 1024))};
}

// The identifier is one path segment of the address, whatever characters it
// holds: a stored value with "/", "?" or "#" cannot reach another resource.
QString documentAddress(const QUrl& base, const QString& displayId) {
    return base.toString() + QString::fromLatin1(QUrl::toPercentEncoding(displayId)) +
           QStringLiteral("/devices");
}

// The failure of a request whose service went before it was sent.
QString cancelledText(const QString& url) {
    return QStringLiteral("cancelada: ") + url;
}

}  // namespace

ApiService::ApiService(ServiceAddresses addresses, CacheLimits cacheLimits, QObject* parent)
    : QObject(parent),
      m_addresses(std::move(addresses)),
      m_cacheLimits(cacheLimits),
      m_network(new QNetworkAccessManager(this)),
      m_downloads(cacheLimits) {}

// The network client would delete its replies without a word, and their
// callers would wait for an end that never comes: each request still under way
// ends now, as a transport failure, and its caller hears of it before the reply goes.
// Then the disk worker finishes what is queued on it.
ApiService::~ApiService() {
    const auto replies = m_network->findChildren<QNetworkReply*>();
    for (const QPointer<QNetworkReply>& reply :
         QList<QPointer<QNetworkReply>>(replies.begin(), replies.end())) {
        if (reply) {
            reply->abort();
        }
        if (reply) {
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        }
    }
    m_disk->waitForDone();
}

QCoro::Task<nlohmann::json> ApiService::fetchDisplay(QString displayId) {
    const QString address = documentAddress(m_addresses.contentServiceBaseUrl, displayId);
    Console::writeLine(address);
    MemorySink body;
    const HttpResponseHead head = co_await httpGet(
        *m_network, QUrl(address, QUrl::TolerantMode),
        [](int status) { return status < kFirstFailingStatus; }, body, documentLimit());
    Console::writeLine(QStringLiteral("responde"));
    Console::writeLine(QString::number(head.status));
    if (head.status >= kFirstFailingStatus) {
        throw ServiceError(QStringLiteral("Error al cargar display"));
    }
    co_return parseJsonText(decodeResponseText(body.body(), head.contentType).toStdString());
}

QCoro::Task<QHash<QString, QString>> ApiService::cachedCopies(QStringList urls) {
    QHash<QString, QString> paths;
    for (const QString& url : urls) {
        if (const auto path = MediaCache::pathFor(url)) {
            paths.insert(url, *path);
        }
    }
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

QCoro::Task<QString> ApiService::downloadToTemp(QString url) {
    const std::optional<QString> path = MediaCache::pathFor(url);
    if (!path) {
        throw ServiceError(QStringLiteral("Error al descargar ") + url);
    }
    const QPointer<ApiService> self(this);
    // Named, not a temporary of the awaited call: this compiler destroys those twice.
    const QStringList urls(1, url);
    const QHash<QString, QString> cached = co_await cachedCopies(urls);
    if (!cached.contains(url)) {
        if (!self) {
            throw TransportError(cancelledText(url));
        }
        const std::shared_ptr<MediaDownload> download =
            m_downloads.into(*path, url, *m_network, m_disk);
        co_await MediaDownload::result(download);
        if (self) {
            m_checkedAt.insert(url, WallClock::now());  // fresh from the store
        }
    }
    co_return QString(*path);
}

void ApiService::checkCachedCopies(const QStringList& urls) {
    const QDateTime now = WallClock::now();
    for (const QString& url : urls) {
        // An invalid time: the check is waiting or under way.
        const auto checked = m_checkedAt.constFind(url);
        if (checked != m_checkedAt.cend() &&
            (!checked->isValid() || checked->secsTo(now) < kCheckEverySeconds)) {
            continue;
        }
        m_checkedAt.insert(url, {});
        m_checksWaiting.append(url);
    }
    startChecks();
}

void ApiService::startChecks() {
    while (m_checksRunning < kChecksAtOnce && !m_checksWaiting.isEmpty()) {
        ++m_checksRunning;
        check(m_checksWaiting.takeFirst());
    }
}

// A copy that is gone by now is no longer this check's business: the next
// load that wants it downloads it.
QCoro::Task<void> ApiService::check(QString url) {
    const QPointer<ApiService> self(this);
    std::optional<QString> failure;
    try {
        const auto path = MediaCache::pathFor(url);
        const QStringList urls(1, url);
        const QHash<QString, QString> cached = co_await cachedCopies(urls);
        if (self && path && cached.contains(url)) {
            const std::shared_ptr<MediaDownload> download =
                m_downloads.into(*path, url, *m_network, m_disk);
            co_await MediaDownload::result(download);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        DiagnosticLog::instance().report(
            lcCache(), QStringLiteral("no se pudo comprobar %1, se usa la copia guardada: %2")
                           .arg(url, *failure));
    }
    m_checkedAt.insert(url, WallClock::now());
    --m_checksRunning;
    Q_EMIT cachedCopyChecked(url);
    startChecks();
}

void ApiService::pruneCache(const QSet<QString>& inUse) {
    QSet<QString> kept;
    for (const QString& path : inUse) {
        kept.insert(QFileInfo(path).fileName());
    }
    for (const QString& path : m_downloads.targets()) {
        kept.insert(QFileInfo(path).fileName());
    }
    // The removals are told on the GUI thread, also when the service is gone by then;
    // at exit an untold end is simply dropped with the event queue.
    m_disk->pruning().start([directory = MediaCache::folder(), kept, limits = m_cacheLimits,
                             now = WallClock::now(), self = QPointer<ApiService>(this)] {
        std::vector<CacheRemoval> removed =
            pruneMediaCache(directory, kept, limits, now,
                            [&directory] { return freeFractionOfDiskHolding(directory); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [removed = std::move(removed), self] {
                for (const CacheRemoval& removal : removed) {
                    DiagnosticLog::instance().report(lcCache(),
                                                     QStringLiteral("se borra de la caché %1: %2")
                                                         .arg(removal.fileName, removal.reason));
                }
                if (self) {
                    Q_EMIT self->cachePruned();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pantalla

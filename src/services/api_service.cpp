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
#include <QThreadPool>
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

QCoro::Task<QString> ApiService::downloadToTemp(QString url) {
    const auto cachedPath = MediaCache::pathFor(url);
    if (!cachedPath) {
        throw ServiceError(QStringLiteral("Error al descargar ") + url);
    }
    const QString& path = *cachedPath;
    const QPointer<ApiService> self(this);
    if (!m_checkedThisRun.contains(path) || !QFileInfo::exists(path)) {
        const bool cached = QFileInfo::exists(path);
        std::optional<QString> failure;
        try {
            co_await MediaDownload::result(m_downloads.into(path, url, *m_network));
        } catch (const std::exception& error) {
            if (!cached) {
                throw;
            }
            failure = failureText(error);
        }
        if (failure) {
            DiagnosticLog::instance().report(
                lcCache(), QStringLiteral("no se pudo comprobar %1, se usa la copia guardada: %2")
                               .arg(url, *failure));
        }
        if (self) {
            m_checkedThisRun.insert(path);
        }
    }
    MediaCache::markUsed(path, WallClock::now());
    co_return path;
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
    BackgroundFileWriter::diskWorkers().start([directory = MediaCache::directory(), kept,
                                               limits = m_cacheLimits, now = WallClock::now(),
                                               self = QPointer<ApiService>(this)] {
        std::vector<CacheRemoval> removed =
            pruneMediaCache(directory, kept, limits, now,
                            [&directory] { return freeFractionOfDiskHolding(directory); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [removed = std::move(removed), self, directory] {
                for (const CacheRemoval& removal : removed) {
                    DiagnosticLog::instance().report(lcCache(),
                                                     QStringLiteral("se borra de la caché %1: %2")
                                                         .arg(removal.fileName, removal.reason));
                    // A screen that runs for months keeps no record of what is gone.
                    if (self) {
                        self->m_checkedThisRun.remove(directory + u'/' + removal.fileName);
                    }
                }
                if (self) {
                    Q_EMIT self->cachePruned();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace pantalla

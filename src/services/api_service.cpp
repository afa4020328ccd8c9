#include "services/api_service.h"

#include "platform/console.h"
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

// The identifier is one path segment of the address, whatever characters it
// holds: a stored value with "/", "?" or "#" cannot reach another resource.
QString documentAddress(const QUrl& base, const QString& displayId) {
    return base.toString() + QString::fromLatin1(QUrl::toPercentEncoding(displayId)) +
           QStringLiteral("/devices");
}

}  // namespace

ApiService::ApiService(ServiceAddresses addresses, QObject* parent)
    : QObject(parent),
      m_addresses(std::move(addresses)),
      m_network(new QNetworkAccessManager(this)) {}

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
        [](int status) { return status < kFirstFailingStatus; }, body);
    Console::writeLine(QStringLiteral("responde"));
    Console::writeLine(QString::number(head.status));
    if (head.status >= kFirstFailingStatus) {
        throw ServiceError(QStringLiteral("Error al cargar display"));
    }
    co_return nlohmann::json::parse(
        decodeResponseText(body.body(), head.contentType).toStdString());
}

QCoro::Task<QString> ApiService::downloadToTemp(QString url) {
    const auto fileName = MediaCache::fileNameFor(url);
    if (!fileName) {
        throw ServiceError(QStringLiteral("Error al descargar ") + url);
    }
    const QString path = MediaCache::directory() + u'/' + *fileName;
    if (QFileInfo::exists(path)) {
        co_return path;
    }
    co_return co_await MediaDownload::result(m_downloads.into(path, url, *m_network));
}

}  // namespace pantalla

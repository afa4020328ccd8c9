#include "services/content_client.h"

#include "models/json_text.h"
#include "platform/log_categories.h"
#include "services/http_get.h"
#include "services/response_text.h"
#include "services/service_error.h"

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

ContentClient::ContentClient(QUrl baseUrl, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_network(&network) {}

QCoro::Task<nlohmann::json> ContentClient::fetchDisplay(QString displayId) {
    const QString address = documentAddress(m_baseUrl, displayId);
    qCInfo(lcConsole).nospace().noquote() << address;
    if (!m_network) {
        throw TransportError(cancelledRequestText(address));
    }
    MemorySink body;
    const HttpResponseHead head = co_await httpGet(
        *m_network, QUrl(address, QUrl::TolerantMode),
        [](int status) { return status < kFirstFailingStatus; }, body, documentLimit());
    qCInfo(lcConsole).nospace().noquote() << "responde";
    qCInfo(lcConsole).nospace().noquote() << head.status;
    if (head.status >= kFirstFailingStatus) {
        throw ServiceError(QStringLiteral("Error al cargar display"));
    }
    co_return parseJsonText(decodeResponseText(body.body(), head.contentType).toStdString());
}

}  // namespace pantalla

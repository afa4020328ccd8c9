#include "services/api_service.h"

#include "app/deployment_settings.h"
#include "platform/console.h"
#include "services/http_get.h"
#include "services/media_cache.h"
#include "services/media_download.h"
#include "services/response_text.h"
#include "services/service_error.h"

#include <QFileInfo>
#include <QUrl>

namespace pantalla::ApiService {

namespace {

constexpr int kFirstFailingStatus = 210;

// The identifier is one path segment of the address, whatever characters it
// holds: a stored value with "/", "?" or "#" cannot reach another resource.
QString documentAddress(const QString& displayId) {
    const QString base = DeploymentSettings::current().contentServiceBaseUrl.toString();
    return base + QString::fromLatin1(QUrl::toPercentEncoding(displayId)) +
           QStringLiteral("/devices");
}

}  // namespace

QCoro::Task<nlohmann::json> fetchDisplay(QString displayId) {
    const QString address = documentAddress(displayId);
    Console::writeLine(address);
    MemorySink body;
    const HttpResponseHead head = co_await httpGet(
        QUrl(address, QUrl::TolerantMode), [](int status) { return status < kFirstFailingStatus; },
        body);
    Console::writeLine(QStringLiteral("responde"));
    Console::writeLine(QString::number(head.status));
    if (head.status >= kFirstFailingStatus) {
        throw ServiceError(QStringLiteral("Error al cargar display"));
    }
    co_return nlohmann::json::parse(
        decodeResponseText(body.body(), head.contentType).toStdString());
}

QCoro::Task<QString> downloadToTemp(QString url) {
    const auto fileName = MediaCache::fileNameFor(url);
    if (!fileName) {
        throw ServiceError(QStringLiteral("Error al descargar ") + url);
    }
    const QString path = MediaCache::directory() + u'/' + *fileName;
    if (QFileInfo::exists(path)) {
        co_return path;
    }
    co_return co_await MediaDownload::result(MediaDownload::into(path, url));
}

}  // namespace pantalla::ApiService

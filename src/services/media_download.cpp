#include "services/media_download.h"

#include "services/background_file_writer.h"
#include "services/http_get.h"
#include "services/service_error.h"

#include <QCoroSignal>
#include <QHash>

namespace pantalla {

namespace {

constexpr int kMediaOk = 200;

}  // namespace

MediaDownload::MediaDownload(QString path, QString url, QNetworkAccessManager& network)
    : m_path(std::move(path)), m_url(std::move(url)), m_network(network) {}

std::shared_ptr<MediaDownload> MediaDownloads::into(const QString& path, const QString& url,
                                                    QNetworkAccessManager& network) {
    if (auto running = m_underWay.value(path).lock(); running && !running->isDone()) {
        return running;
    }
    m_underWay.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto download = std::make_shared<MediaDownload>(path, url, network);
    m_underWay.insert(path, download);
    MediaDownload::run(download);  // runs on by itself; `download` keeps it alive until its end
    return download;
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
// target only once complete: a failed or cut transfer leaves no file behind.
// The disk work happens off the GUI thread; a failure is reported only once
// the temporary file is gone.
QCoro::Task<void> MediaDownload::transfer() const {
    BackgroundFileWriter file(m_path);
    std::exception_ptr failure;
    try {
        const HttpResponseHead head = co_await httpGet(
            m_network, QUrl(m_url, QUrl::TolerantMode),
            [](int status) { return status == kMediaOk; }, file);
        if (head.status != kMediaOk) {
            throw ServiceError(QStringLiteral("Error al descargar ") + m_url);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await file.discard();
        std::rethrow_exception(failure);
    }
    co_await file.commit();
}

}  // namespace pantalla

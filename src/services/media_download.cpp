#include "services/media_download.h"

#include "services/http_get.h"
#include "services/service_error.h"

#include <QCoroSignal>
#include <QHash>
#include <QSaveFile>

#include <stdexcept>

namespace pantalla {

namespace {

constexpr int kMediaOk = 200;

QHash<QString, std::weak_ptr<MediaDownload>>& underWay() {
    static QHash<QString, std::weak_ptr<MediaDownload>> downloads;
    return downloads;
}

[[noreturn]] void failWrite(const QSaveFile& file) {
    throw std::runtime_error(file.errorString().toStdString());
}

}  // namespace

MediaDownload::MediaDownload(QString path, QString url)
    : m_path(std::move(path)), m_url(std::move(url)) {}

std::shared_ptr<MediaDownload> MediaDownload::into(const QString& path, const QString& url) {
    if (auto running = underWay().value(path).lock()) {
        return running;
    }
    auto download = std::make_shared<MediaDownload>(path, url);
    underWay().insert(path, download);
    run(download);  // runs on by itself; `download` keeps it alive until its end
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
    underWay().remove(download->m_path);
    download->m_done = true;
    Q_EMIT download->finished();
}

// The body goes to a temporary file beside the target, which replaces the
// target only once complete: a failed or cut transfer leaves no file behind.
QCoro::Task<void> MediaDownload::transfer() const {
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        failWrite(file);
    }
    const HttpResponseHead head = co_await httpGet(
        QUrl(m_url, QUrl::TolerantMode), [](int status) { return status == kMediaOk; },
        [&file](QByteArrayView piece) {
            if (file.write(piece.data(), piece.size()) != piece.size()) {
                failWrite(file);
            }
        });
    if (head.status != kMediaOk) {
        throw ServiceError(QStringLiteral("Error al descargar ") + m_url);
    }
    if (!file.commit()) {
        failWrite(file);
    }
}

}  // namespace pantalla

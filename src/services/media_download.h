#pragma once

#include "services/cache_pruning.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>

namespace pantalla {

class DiskWorker;

// One transfer of a media file into the cache. Every caller that asks for the
// same file while it runs awaits this same transfer.
class MediaDownload : public QObject {
    Q_OBJECT

public:
    // Starts the transfer of `url` into `path` at once, its body bounded by
    // `limits`. A network client gone before the request is sent fails the transfer.
    MediaDownload(QString path, QString url, QNetworkAccessManager& network,
                  std::shared_ptr<DiskWorker> disk, CacheLimits limits);

    // Waits for the transfer's end: the path of the complete file, or its failure.
    [[nodiscard]] static QCoro::Task<QString> result(std::shared_ptr<MediaDownload> download);

    [[nodiscard]] bool isDone() const { return m_done; }

Q_SIGNALS:
    void finished();

private:
    friend class MediaDownloads;
    static QCoro::Task<void> run(std::shared_ptr<MediaDownload> download);
    QCoro::Task<void> transfer() const;

    QString m_path;
    QString m_url;
    QPointer<QNetworkAccessManager> m_network;
    std::shared_ptr<DiskWorker> m_disk;
    CacheLimits m_limits;
    bool m_done = false;
    std::exception_ptr m_failure;
};

// The media transfers under way, by target path, so that two calls for the
// same file share one transfer.
class MediaDownloads {
public:
    // Each transfer's body is bounded by `limits`.
    explicit MediaDownloads(CacheLimits limits) : m_limits(limits) {}

    // The transfer under way into `path`, or a new one of `url` started now.
    [[nodiscard]] std::shared_ptr<MediaDownload> into(const QString& path, const QString& url,
                                                      QNetworkAccessManager& network,
                                                      const std::shared_ptr<DiskWorker>& disk);

    // The targets of the transfers still running.
    [[nodiscard]] QStringList targets() const;

private:
    CacheLimits m_limits;
    QHash<QString, std::weak_ptr<MediaDownload>> m_underWay;
};

}  // namespace pantalla

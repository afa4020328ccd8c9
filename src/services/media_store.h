#pragma once

#include "services/cache_pruning.h"
#include "services/disk_worker.h"
#include "services/media_download.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace pantalla {

// The media store and its cache on this screen: which media are cached, the
// transfers into the cache (two calls for one file share one), the background
// checks of cached copies, and pruning. It sends its requests through the
// process's network client, and owns the disk worker, which does all its file
// work and is finished when the store goes. It keeps no state between calls but
// the transfers under way, when each cached file was last checked with the
// store, and the cached files on disk.
class MediaStore : public QObject {
    Q_OBJECT

public:
    // Media is read from `baseUrl` (ending in /); the cache keeps to `cacheLimits`.
    MediaStore(QUrl baseUrl, CacheLimits cacheLimits, QNetworkAccessManager& network,
               QObject* parent = nullptr);
    // Finishes the file work queued on the disk worker.
    ~MediaStore() override;
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;

    // The media store's address: a picture or video is this followed by its value.
    [[nodiscard]] const QUrl& baseUrl() const { return m_baseUrl; }
    [[nodiscard]] DiskWorker& disk() { return *m_disk; }

    // Which of the media addresses `urls` are in the cache, with their files'
    // paths: one look on the disk worker, which also records each file's use
    // (at most once a day). No request is sent.
    [[nodiscard]] QCoro::Task<QHash<QString, QString>> cachedCopies(QStringList urls);

    // Makes sure the media at `url` is in the cache and answers the cached file's
    // path: a cached file at once, with no request; otherwise only status 200 is
    // taken, the body streams to a temporary file that replaces the target only
    // when complete, and two calls for the same address share one transfer.
    // Fails with "Error al descargar " + url for a bad status or a name that is
    // not one plain file name (no request is sent then).
    [[nodiscard]] QCoro::Task<QString> downloadToTemp(QString url);

    // Checks the cached copies of `urls` with the media store in the
    // background, a few at a time, each at most once a day, by a conditional
    // request: 304 keeps the copy, 200 replaces it whole, a failure keeps it and
    // is logged. A check under way or done within the day is not repeated.
    void checkCachedCopies(const QStringList& urls);
    static constexpr int kChecksAtOnce = 2;
    // Checks waiting or under way.
    [[nodiscard]] qsizetype checksUnderWay() const {
        return m_checksRunning + m_checksWaiting.size();
    }
    static constexpr qint64 kCheckEverySeconds = qint64{24} * 60 * 60;

    // Starts removing from the media cache what its limits say, except the
    // files in `inUse` (paths) and those being downloaded, on the disk worker;
    // one diagnostic line per file removed, then `cachePruned`.
    void pruneCache(const QSet<QString>& inUse);

Q_SIGNALS:
    void cachePruned();
    // A background check of a cached copy ended (kept, replaced or failed).
    void cachedCopyChecked(const QString& url);
    // A medium the cache did not hold was downloaded into the file at `path`.
    void mediaDownloaded(const QString& path);

private:
    void startChecks();
    QCoro::Task<void> check(QString url);
    // The transfer under way into `path`, or a new one of `url`; throws when
    // the network client is gone.
    [[nodiscard]] std::shared_ptr<MediaDownload> transferInto(const QString& path,
                                                              const QString& url);

    QUrl m_baseUrl;
    CacheLimits m_cacheLimits;
    QHash<QString, QDateTime> m_checkedAt;  // url → when its copy was last checked
    QStringList m_checksWaiting;            // urls, in the order asked
    int m_checksRunning = 0;
    std::shared_ptr<DiskWorker> m_disk = std::make_shared<DiskWorker>();
    QPointer<QNetworkAccessManager> m_network;
    MediaDownloads m_downloads;
};

}  // namespace pantalla

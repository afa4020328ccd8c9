#pragma once

#include "services/cache_pruning.h"
#include "services/disk_worker.h"
#include "services/media_download.h"
#include "services/service_addresses.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;

namespace pantalla {

// The client of the content service and of the media store. It owns the one
// network client of the process, so the refreshes and the downloads reuse
// connections and TLS sessions, and the disk worker, which does all its file
// work and is finished when the service goes. It keeps no state between calls
// but the transfers under way, when each cached file was last checked with
// the store, and the cached media files on disk.
class ApiService : public QObject {
    Q_OBJECT

public:
    explicit ApiService(ServiceAddresses addresses, CacheLimits cacheLimits = {},
                        QObject* parent = nullptr);
    // Ends the requests still under way, as failures, so no caller waits forever.
    ~ApiService() override;
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    [[nodiscard]] const ServiceAddresses& addresses() const { return m_addresses; }
    [[nodiscard]] QNetworkAccessManager& network() { return *m_network; }
    [[nodiscard]] DiskWorker& disk() { return *m_disk; }

    // GETs the display document of `displayId` from the content service and
    // answers its JSON value, whatever kind it is. Writes the address, "responde"
    // and the status to the console. A status of 210 or more fails with
    // "Error al cargar display"; transport, decoding and JSON failures pass through.
    [[nodiscard]] QCoro::Task<nlohmann::json> fetchDisplay(QString displayId);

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

private:
    void startChecks();
    QCoro::Task<void> check(QString url);

    ServiceAddresses m_addresses;
    CacheLimits m_cacheLimits;
    QHash<QString, QDateTime> m_checkedAt;  // url → when its copy was last checked
    QStringList m_checksWaiting;            // urls, in the order asked
    int m_checksRunning = 0;
    std::shared_ptr<DiskWorker> m_disk = std::make_shared<DiskWorker>();
    QNetworkAccessManager* m_network;  // a child, so it goes with the service
    MediaDownloads m_downloads;
};

}  // namespace pantalla

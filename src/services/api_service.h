#pragma once

#include "services/cache_pruning.h"
#include "services/media_download.h"
#include "services/service_addresses.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;

namespace pantalla {

// The client of the content service and of the media store. It owns the one
// network client of the process, so the refreshes and the downloads reuse
// connections and TLS sessions, and keeps no state between calls but the
// transfers under way and the cached media files on disk. It must outlive
// every call it answers.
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

    // GETs the display document of `displayId` from the content service and
    // answers its JSON value, whatever kind it is. Writes the address, "responde"
    // and the status to the console. A status of 210 or more fails with
    // "Error al cargar display"; transport, decoding and JSON failures pass through.
    [[nodiscard]] QCoro::Task<nlohmann::json> fetchDisplay(QString displayId);

    // Makes sure the media at `url` is in the cache and answers the cached file's
    // path. Only status 200 is taken: the body streams to a temporary file that
    // replaces the target only when complete, and two calls for the same address
    // share one transfer. A file cached before this run is checked with the media
    // store once, by a conditional request (304 keeps it, 200 replaces it, a
    // failure keeps it and is logged); after that it is answered at once. Fails
    // with "Error al descargar " + url for a bad status or a name that is not one
    // plain file name (no request is sent then). Records the file's use.
    [[nodiscard]] QCoro::Task<QString> downloadToTemp(QString url);

    // Starts removing from the media cache what its limits say, except the
    // files in `inUse` (paths) and those being downloaded, on the disk worker;
    // one diagnostic line per file removed, then `cachePruned`.
    void pruneCache(const QSet<QString>& inUse);

Q_SIGNALS:
    void cachePruned();

private:
    ServiceAddresses m_addresses;
    CacheLimits m_cacheLimits;
    QSet<QString> m_checkedThisRun;    // cached files already current for this run
    QNetworkAccessManager* m_network;  // a child, so it goes with the service
    MediaDownloads m_downloads;
};

}  // namespace pantalla

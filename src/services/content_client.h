#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace pantalla {

// The client of the content service: it fetches a screen's display document.
// It keeps no state between calls.
class ContentClient : public QObject {
    Q_OBJECT

public:
    // Asks the service at `baseUrl` (ending in /device/) through `network`.
    ContentClient(QUrl baseUrl, QNetworkAccessManager& network, QObject* parent = nullptr);

    // GETs the display document of `displayId` and answers its JSON value,
    // whatever kind it is. Writes the address, "responde" and the status to the
    // console. A status of 210 or more fails with "Error al cargar display";
    // transport, decoding and JSON failures pass through, and so does a body over
    // 16 MiB. A network client that is gone fails the fetch as cancelled.
    [[nodiscard]] QCoro::Task<nlohmann::json> fetchDisplay(QString displayId);

private:
    QUrl m_baseUrl;
    QPointer<QNetworkAccessManager> m_network;
};

}  // namespace pantalla

#pragma once

#include <QNetworkAccessManager>

namespace pantalla {

// The one network client of the process, shared by the content client and the
// media store, so the refreshes and the downloads reuse connections and TLS
// sessions. When it goes, each request still under way ends as a transport
// failure, and its caller hears of it before the reply goes: the network client
// would otherwise delete its replies without a word, and their callers would
// wait for an end that never comes.
class NetworkClient : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit NetworkClient(QObject* parent = nullptr) : QNetworkAccessManager(parent) {}
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;
};

}  // namespace pantalla

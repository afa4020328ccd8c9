#include "services/network_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace pantalla {

QNetworkAccessManager& networkClient() {
    // A child of the application object, so it is gone before Qt tears down
    // the networking it relies on; a later application gets a client of its own.
    static QPointer<QNetworkAccessManager> client;
    if (!client) {
        client = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *client;
}

}  // namespace pantalla

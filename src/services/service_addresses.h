#pragma once

#include <QUrl>

namespace pantalla {

// Where the services this screen talks to are.
struct ServiceAddresses {
    QUrl contentServiceBaseUrl;  // ends in /device/
    QUrl mediaBaseUrl;           // ends in /
    QUrl pairingBaseUrl;         // ends in /device/
};

}  // namespace pantalla

/*
 * Destroying the client aborts each reply and delivers the calls queued to it, so callers hear the
 * end; QPointer covers a handler that deletes replies meanwhile.
 */
#include "services/network_client.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

namespace pantalla {

NetworkClient::~NetworkClient() {
    const auto replies = findChildren<QNetworkReply*>();
    for (const QPointer<QNetworkReply>& reply :
         QList<QPointer<QNetworkReply>>(replies.begin(), replies.end())) {
        if (reply) {
            reply->abort();
        }
        if (reply) {
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        }
    }
}

}  // namespace pantalla

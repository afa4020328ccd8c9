/*
 * Serves fixed bodies from memory over plain HTTP, one request per connection. A new connection is
 * wired to the answering method, which runs on each arrival of data until the request head is
 * complete, then counts the request, looks up its path and closes. Paths match exactly as sent,
 * including any query.
 */
#include "support/loopback_file_server.h"

#include <QTcpSocket>

namespace pantalla::test {

LoopbackFileServer::LoopbackFileServer() {
    // No port is given, so the system picks a free one, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost)) {
        qFatal("LoopbackFileServer: cannot listen on 127.0.0.1");
    }
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void LoopbackFileServer::serve(const QString& path, QByteArray body, QByteArray contentType) {
    m_files.insert(path, File{std::move(body), std::move(contentType)});
}

QUrl LoopbackFileServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackFileServer::answer(QTcpSocket* socket) {
    // Waits for the whole head of the request; its body, if any, is ignored.
    const QByteArray received = socket->peek(socket->bytesAvailable());
    if (!received.contains("\r\n\r\n")) {
        return;
    }
    // Until here the bytes were only peeked at, so a head that arrives in pieces is seen whole on
    // a later signal.
    socket->readAll();
    const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    // Counted before the lookup, so requests answered with 404 count too.
    ++m_requests[path];
    const auto found = m_files.constFind(path);
    QByteArray response;
    if (requestLine.value(0) != "GET" || found == m_files.constEnd()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        response = "HTTP/1.1 200 OK\r\nContent-Type: " + found->contentType +
                   "\r\nContent-Length: " + QByteArray::number(found->body.size()) +
                   "\r\nConnection: close\r\n\r\n" + found->body;
    }
    socket->write(response);
    // Closes only after the pending response has been written.
    socket->disconnectFromHost();
}

}  // namespace pantalla::test

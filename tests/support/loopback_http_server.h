#pragma once

#include "services/service_addresses.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpSocket;

namespace pantalla::test {

// What the server answers to one path.
struct ScriptedResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString bodyFile;   // streamed from disk instead of `body` when set
    bool gzip = false;  // body sent gzip-compressed, with Content-Encoding: gzip
    // The connection closes after this many body bytes, though Content-Length
    // announced the whole body.
    std::optional<qsizetype> cutAfter;
    bool stall = false;  // nothing is answered, and the connection stays open
    // Sent as the ETag; a request whose If-None-Match names it gets 304, no body.
    QByteArray etag;
    // A body of this many zero bytes, made as it is sent, so that its size
    // costs the server no memory: no Content-Length, the close of the
    // connection ends it, and a client that closes first stops it. With `gzip`
    // the zeros are compressed as they go, and expand back to this count.
    std::optional<qint64> zeros;

    static ScriptedResponse json(const QByteArray& body, int status = 200);
    static ScriptedResponse redirect(const QByteArray& location, int status = 302);
    // The file at `path`, streamed from disk.
    static ScriptedResponse fromFile(const QString& path, const QByteArray& contentType);
    // `count` zero bytes labelled `contentType`, compressed on the way when `gzip`.
    static ScriptedResponse zeroBytes(qint64 count, const QByteArray& contentType,
                                      bool gzip = false);
};

// A small HTTP/1.1 server on 127.0.0.1 that a test scripts path by path.
// Unscripted paths answer 404. Every connection closes after its response,
// unless keep-alive is on: then a connection whose answer is a plain body (not
// cut, stalled or streamed from a file) stays open for the next request.
// Given a TLS configuration it speaks HTTPS.
class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    explicit LoopbackHttpServer(std::optional<QSslConfiguration> tls = std::nullopt);

    // The address of `path` (which starts with "/") on this server.
    [[nodiscard]] QUrl url(const QString& path) const;
    [[nodiscard]] QString address(const QString& path) const { return url(path).toString(); }

    // The services' addresses on this server: content and pairing under
    // "/device/", media under "/media/".
    [[nodiscard]] ServiceAddresses addressesHere() const;

    void respond(const QString& path, const ScriptedResponse& response);
    // Drops what the server knows of `path`: its script and its requests.
    void forget(const QString& path);
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // Down, the port refuses every connection (as a service that is not running
    // does); up again, it listens on the same port.
    void setDown(bool down);
    // Answers every stalled request now, as the script stands for its path.
    void releaseStalled();
    // Connections accepted so far.
    [[nodiscard]] int connectionCount() const { return m_connections; }
    // Bodies sent so far, of any path (a 304 sends none).
    [[nodiscard]] int bodiesSent() const { return m_bodiesSent; }
    // Requests received for `path` (path and query as sent) so far.
    [[nodiscard]] int requestCount(const QString& path) const { return m_counts.value(path); }
    [[nodiscard]] int totalRequests() const;
    // The request head of the latest request for `path`.
    [[nodiscard]] QByteArray lastHead(const QString& path) const { return m_heads.value(path); }
    // Streamed bodies whose client closed the connection before their end.
    [[nodiscard]] int streamsLeftByClient() const { return m_streamsLeft; }

Q_SIGNALS:
    void requestReceived(const QString& path);

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedResponse& response, bool keepOpen);
    void streamFile(QTcpSocket* socket, const ScriptedResponse& response);
    void streamZeros(QTcpSocket* socket, const ScriptedResponse& response);
    // Writes what `next` makes a piece at a time as the socket drains, and
    // closes once `next` answers an empty piece.
    void pump(QTcpSocket* socket, std::function<QByteArray()> next);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    bool m_keepAlive = false;
    quint16 m_port = 0;
    int m_connections = 0;
    int m_bodiesSent = 0;
    int m_streamsLeft = 0;
    QHash<QString, ScriptedResponse> m_script;
    QHash<QString, int> m_counts;
    QHash<QString, QByteArray> m_heads;
    QList<std::pair<QPointer<QTcpSocket>, QString>> m_stalled;  // socket, path
};

// gzip's member format around a deflate stream.
[[nodiscard]] QByteArray gzipCompress(const QByteArray& data);

}  // namespace pantalla::test

#include "support/loopback_http_server.h"

#include <QFile>
#include <QSslServer>
#include <QTcpSocket>

#include <array>
#include <memory>
#include <numeric>

namespace pantalla::test {

namespace {

constexpr qint64 kFileChunk = 1024 * 1024;

quint32 crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
            }
            entries[i] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFFU] ^ (crc >> 8U);
    }
    return crc ^ 0xFFFFFFFFU;
}

void appendLittleEndian(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

QByteArray reasonFor(int status) {
    return status == 200 ? "OK" : status < 400 ? "Redirect" : "Status";
}

}  // namespace

QByteArray gzipCompress(const QByteArray& data) {
    // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate
    // stream and a 4-byte checksum; gzip wants the bare deflate stream.
    const QByteArray zlib = qCompress(data);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.append(zlib.mid(6, zlib.size() - 6 - 4));
    appendLittleEndian(out, crc32(data));
    appendLittleEndian(out, static_cast<quint32>(data.size()));
    return out;
}

ScriptedResponse ScriptedResponse::json(const QByteArray& body, int status) {
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    return response;
}

ScriptedResponse ScriptedResponse::redirect(const QByteArray& location, int status) {
    ScriptedResponse response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

ScriptedResponse ScriptedResponse::fromFile(const QString& path, const QByteArray& contentType) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", contentType}};
    response.bodyFile = path;
    return response;
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<QSslConfiguration> tls)
    : m_tls(tls.has_value()) {
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::onConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("loopback server: cannot listen: %s", qPrintable(m_server->errorString()));
    }
    m_port = m_server->serverPort();
}

void LoopbackHttpServer::setDown(bool down) {
    if (down) {
        m_server->close();
        // A stopped service holds no connection either, not even an idle one
        // the client opened ahead of its requests.
        for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>()) {
            socket->abort();
        }
    } else if (!m_server->isListening() && !m_server->listen(QHostAddress::LocalHost, m_port)) {
        qFatal("loopback server: cannot listen again: %s", qPrintable(m_server->errorString()));
    }
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(path));
}

ServiceAddresses LoopbackHttpServer::addressesHere() const {
    return {url(QStringLiteral("/device/")), url(QStringLiteral("/media/")),
            url(QStringLiteral("/device/"))};
}

void LoopbackHttpServer::respond(const QString& path, ScriptedResponse response) {
    m_script.insert(path, std::move(response));
}

void LoopbackHttpServer::forget(const QString& path) {
    m_script.remove(path);
    m_counts.remove(path);
    m_heads.remove(path);
}

int LoopbackHttpServer::totalRequests() const {
    return std::accumulate(m_counts.cbegin(), m_counts.cend(), 0);
}

void LoopbackHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket) {
    auto buffered = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", buffered);
        return;
    }
    const QByteArray head = buffered.left(end);
    socket->setProperty("request", buffered.mid(end + 4));
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = QString::fromLatin1(requestLine.value(1));
    m_counts[path] += 1;
    m_heads[path] = head;
    ScriptedResponse notFound;
    notFound.status = 404;
    ScriptedResponse response = m_script.value(path, notFound);
    if (!response.etag.isEmpty()) {
        response.headers.append({"ETag", response.etag});
        if (head.toLower().contains("\r\nif-none-match: " + response.etag.toLower())) {
            response.status = 304;
            response.body.clear();
            response.bodyFile.clear();
        }
    }
    const bool keepOpen =
        m_keepAlive && !response.stall && !response.cutAfter && response.bodyFile.isEmpty();
    if (!keepOpen) {
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    }
    Q_EMIT requestReceived(path);
    if (response.stall) {
        m_stalled.append({socket, path});
    }
    answer(socket, response, keepOpen);
}

void LoopbackHttpServer::releaseStalled() {
    for (const auto& [socket, path] : std::exchange(m_stalled, {})) {
        if (socket) {
            answer(socket, m_script.value(path), false);
        }
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const ScriptedResponse& response,
                                bool keepOpen) {
    const QByteArray body = response.gzip ? gzipCompress(response.body) : response.body;
    const qint64 length =
        response.bodyFile.isEmpty() ? body.size() : QFile(response.bodyFile).size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonFor(response.status) +
                      (keepOpen ? "\r\nConnection: keep-alive" : "\r\nConnection: close") +
                      "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (response.gzip) {
        head += "Content-Encoding: gzip\r\n";
    }
    if (response.stall) {
        return;
    }
    socket->write(head + "\r\n");
    if (length > 0) {
        ++m_bodiesSent;
    }
    if (!response.bodyFile.isEmpty()) {
        streamFile(socket, response);
        return;
    }
    socket->write(response.cutAfter ? body.left(*response.cutAfter) : body);
    if (!keepOpen) {
        socket->disconnectFromHost();
    }
}

// Sends the file a chunk at a time as the socket drains, so a body of any
// size passes through little memory.
void LoopbackHttpServer::streamFile(QTcpSocket* socket, const ScriptedResponse& response) {
    auto file = std::make_shared<QFile>(response.bodyFile);
    if (!file->open(QIODevice::ReadOnly)) {
        socket->abort();
        return;
    }
    const qint64 limit = response.cutAfter.value_or(file->size());
    auto sendMore = [socket, file, limit] {
        if (socket->bytesToWrite() > kFileChunk) {
            return;
        }
        const qint64 left = limit - file->pos();
        if (left <= 0) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(file->read(std::min(left, kFileChunk)));
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, sendMore);
    sendMore();
}

}  // namespace pantalla::test

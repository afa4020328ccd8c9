/*
 * Plays scripted HTTP or HTTPS responses on loopback, looked up by path when a request head is
 * complete. The request is counted and announced by a signal, then answered from memory, from a
 * file or with generated zeros, or held back until stalled requests are released. Small bodies are
 * written in one go, while files and zeros run through a shared pump that sends more as the socket
 * drains. Counters of requests, connections, bodies and streams the client left let a test check
 * what happened.
 */
#include "support/loopback_http_server.h"

#include <QFile>
#include <QSslServer>
#include <QTcpSocket>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

namespace pantalla::test {

namespace {

// The largest piece read or generated at a time, and also the backlog above which pump() waits.
constexpr qint64 kFileChunk = qint64{1024} * 1024;

// Table-driven CRC-32 for the gzip trailer. The table is built on the first call, each entry being
// one byte value put through eight shift steps; empty data gives 0.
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

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void appendLittleEndian(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

QByteArray reasonFor(int status) {
    return status == 200 ? "OK" : status < 400 ? "Redirect" : "Status";
}

// Zero bytes deflated into gzip's member format a piece at a time, so that a
// body which expands to any size takes the server little memory.
class GzippedZeros {
public:
    explicit GzippedZeros(qint64 count) : m_left(count) {
        constexpr int kGzipWindow = 15 + 16;  // the largest window, in gzip's wrapper
        constexpr int kMemoryLevel = 8;
        // The stream struct starts zeroed, which makes zlib use its default allocators.
        if (deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindow, kMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            qFatal("loopback server: deflateInit2 failed");
        }
    }
    ~GzippedZeros() { deflateEnd(&m_stream); }
    GzippedZeros(const GzippedZeros&) = delete;
    GzippedZeros& operator=(const GzippedZeros&) = delete;

    // The next compressed piece; empty once the member is complete.
    QByteArray next() {
        QByteArray out;
        // deflate may take a whole chunk and put out nothing yet. The loop then feeds it more,
        // because pump() takes an empty piece for the end of the body.
        while (out.isEmpty() && !m_finished) {
            const qint64 size = std::min(m_left, kFileChunk);
            m_left -= size;
            // The last chunk must carry Z_FINISH or the gzip trailer is never written. For 2.5 MiB
            // the chunks are 1, 1 and 0.5 MiB, the third one finishing; a count of 0 finishes at
            // once and gives a valid empty member.
            const int flush = m_left == 0 ? Z_FINISH : Z_NO_FLUSH;
            m_stream.next_in = m_zeros.data();
            m_stream.avail_in = static_cast<uInt>(size);
            // A full buffer may mean that more output is waiting, so deflate runs again until it
            // leaves room and, when finishing, until it reports the end of the stream.
            do {
                std::array<Bytef, std::size_t{64} * 1024> buffer{};
                m_stream.next_out = buffer.data();
                m_stream.avail_out = buffer.size();
                m_finished = deflate(&m_stream, flush) == Z_STREAM_END;
                out.append(reinterpret_cast<const char*>(buffer.data()),
                           static_cast<qsizetype>(buffer.size() - m_stream.avail_out));
            } while (m_stream.avail_out == 0 || (flush == Z_FINISH && !m_finished));
        }
        return out;
    }

private:
    z_stream m_stream{};
    qint64 m_left;
    bool m_finished = false;
    // The same zeros are the input of every chunk, so memory does not grow with the count.
    std::vector<Bytef> m_zeros = std::vector<Bytef>(kFileChunk, 0);
};

}  // namespace

QByteArray gzipCompress(const QByteArray& data) {
    // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate
    // stream and a 4-byte checksum; gzip wants the bare deflate stream.
    const QByteArray zlib = qCompress(data);
    // The length is explicit because the literal contains zero bytes, at which a plain C string
    // would end.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.append(zlib.mid(6, zlib.size() - 6 - 4));
    // The trailer describes the uncompressed data: its checksum, then its size modulo 2^32.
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

// Only the path is kept; the file is opened when a request is answered, so it must still exist
// then.
ScriptedResponse ScriptedResponse::fromFile(const QString& path, const QByteArray& contentType) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", contentType}};
    response.bodyFile = path;
    return response;
}

// The count is the size after decompression; with gzip far fewer bytes cross the wire.
ScriptedResponse ScriptedResponse::zeroBytes(qint64 count, const QByteArray& contentType,
                                             bool gzip) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", contentType}};
    response.zeros = count;
    response.gzip = gzip;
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
    // A TLS connection joins the pending queue only after its handshake, and this signal is
    // emitted at that point; newConnection could come too early to find the socket.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::onConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("loopback server: cannot listen: %s", qPrintable(m_server->errorString()));
    }
    // Kept because a closed server no longer reports its port: url() stays valid while the service
    // is down, and setDown(false) listens on the same port again. Calling that on a listening
    // server changes nothing.
    m_port = m_server->serverPort();
}

void LoopbackHttpServer::setDown(bool down) {
    if (down) {
        m_server->close();
        // A stopped service holds no connection either, not even an idle one
        // the client opened ahead of its requests.
        for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>()) {
            // Drops unsent data at once. The socket is deleted later through its disconnected
            // signal, so the list being walked stays valid.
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

// Replaces any earlier script for the path, and is also what a stalled request on it gets once
// released.
void LoopbackHttpServer::respond(const QString& path, const ScriptedResponse& response) {
    m_script.insert(path, response);
}

// Clears the counts as well, so totalRequests() drops by the requests this path had.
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
    // A head may arrive in pieces; what has come so far is kept in a property of the socket until
    // the blank line is found.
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
    // A path without a script gets an empty 404, yet has been counted above.
    ScriptedResponse notFound;
    notFound.status = 404;
    ScriptedResponse response = m_script.value(path, notFound);
    if (!response.etag.isEmpty()) {
        response.headers.append({"ETag", response.etag});
        // Both sides are lowered because header names ignore case. A match turns the response into
        // a 304 without a body, so the client uses its cached copy.
        if (head.toLower().contains("\r\nif-none-match: " + response.etag.toLower())) {
            response.status = 304;
            response.body.clear();
            response.bodyFile.clear();
        }
    }
    // The connection is reused only when the whole body is written in one go; stalled, cut, file
    // and zero responses end by closing it.
    const bool keepOpen = m_keepAlive && !response.stall && !response.cutAfter &&
                          response.bodyFile.isEmpty() && !response.zeros;
    if (!keepOpen) {
        // Further bytes on a connection about to close must not start a second answer.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    }
    // The response was copied beforehand, so a slot that calls respond() here changes later
    // requests, not this one.
    Q_EMIT requestReceived(path);
    if (response.stall) {
        m_stalled.append({socket, path});
    }
    answer(socket, response, keepOpen);
}

void LoopbackHttpServer::releaseStalled() {
    // The list is emptied first and the script looked up anew. A test must therefore replace the
    // stalling response before releasing; one that still stalls is not sent, and its entry is
    // gone. Sockets that have gone are skipped.
    for (const auto& [socket, path] : std::exchange(m_stalled, {})) {
        if (socket) {
            answer(socket, m_script.value(path), false);
        }
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const ScriptedResponse& response,
                                bool keepOpen) {
    if (response.zeros) {
        streamZeros(socket, response);
        return;
    }
    const QByteArray body = response.gzip ? gzipCompress(response.body) : response.body;
    // This is the full length even when the body will be cut: with 100 bytes and cutAfter 40 the
    // head promises 100, 40 are sent and the connection closes, which the client sees as a broken
    // transfer.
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
        // The head has already promised a body, so the connection is broken off rather than closed
        // in order.
        socket->abort();
        return;
    }
    const qint64 limit = response.cutAfter.value_or(file->size());
    // Reading stops at the limit: 2.5 MiB gives pieces of 1, 1 and 0.5 MiB, then a read of 0 bytes
    // whose empty result ends the stream.
    pump(socket, [file, limit] { return file->read(std::min(limit - file->pos(), kFileChunk)); });
}

void LoopbackHttpServer::streamZeros(QTcpSocket* socket, const ScriptedResponse& response) {
    // No Content-Length is sent, so the client learns the end of the body only from the close and
    // cannot refuse it by size beforehand.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonFor(response.status) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (response.gzip) {
        head += "Content-Encoding: gzip\r\n";
    }
    socket->write(head + "\r\n");
    ++m_bodiesSent;
    if (response.gzip) {
        auto zeros = std::make_shared<GzippedZeros>(*response.zeros);
        pump(socket, [zeros] { return zeros->next(); });
        return;
    }
    // Shared so that the count outlives this call and goes down across the calls of the lambda.
    auto left = std::make_shared<qint64>(*response.zeros);
    pump(socket, [left] {
        const qint64 size = std::min(*left, kFileChunk);
        *left -= size;
        return QByteArray(size, '\0');
    });
}

// Sends what next() returns until it returns an empty piece, then closes. The source lives in the
// lambda connected to the socket, so it is freed along with the socket.
void LoopbackHttpServer::pump(QTcpSocket* socket, std::function<QByteArray()> next) {
    auto ended = std::make_shared<bool>(false);
    // A disconnect before the source ran dry means the client left early; after that it is the
    // normal close and is not counted.
    connect(socket, &QTcpSocket::disconnected, this, [this, ended] {
        if (!*ended) {
            ++m_streamsLeft;
        }
    });
    auto sendMore = [socket, next = std::move(next), ended] {
        // Waits while more than 1 MiB is unsent, so with file pieces about 2 MiB are queued at
        // most. The ended check matters because bytesWritten still fires while the closing socket
        // flushes.
        if (*ended || socket->bytesToWrite() > kFileChunk) {
            return;
        }
        const QByteArray piece = next();
        if (piece.isEmpty()) {
            *ended = true;
            socket->disconnectFromHost();
            return;
        }
        socket->write(piece);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, sendMore);
    // Sends the first piece at once; later ones follow from bytesWritten.
    sendMore();
}

}  // namespace pantalla::test

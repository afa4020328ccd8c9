/*
 * Serves pictures of the window over a local socket, one request per connection. onConnection()
 * admits a socket and gives it a Client record with a deadline, onReadable() gathers its request
 * line, and answer() grabs, encodes and sends the picture. Every admitted socket leaves by the
 * same door: its disconnection, whether from an answer, the deadline or the peer, is queued to
 * drop(), which alone removes the record.
 */
#include "app/screen_picture_server.h"

#include "platform/local_peer.h"
#include "platform/log_categories.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace pantalla {

// One admitted connection. The record lasts until drop() handles the disconnection, so a
// connection already answered still counts towards kMostClients until then.
struct ScreenPictureServer::Client {
    QPointer<QLocalSocket> socket;
    QByteArray request;
    TimerHandle deadline;
    bool answering = false;
};

namespace {

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// disconnectFromServer() lets the written bytes go out before it closes, where abort() would
// discard them; a picture may well be larger than one write to the socket takes.
void answerAndClose(QLocalSocket& socket, const QByteArray& answer) {
    socket.write(answer);
    socket.disconnectFromServer();
}

}  // namespace

ScreenPictureServer::ScreenPictureServer(QQuickWindow& window, QObject* parent)
    : QObject(parent), m_window(&window), m_allowedUser(ownUserId()) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(static_cast<int>(kMostClients));
    connect(&m_server, &QLocalServer::newConnection, this, &ScreenPictureServer::onConnection);
}

ScreenPictureServer::~ScreenPictureServer() {
    // The disconnections that abort() causes reach drop() through the event queue, so m_clients is
    // not changed while this loop walks it.
    for (const auto& client : m_clients) {
        if (client->socket) {
            client->socket->abort();
        }
    }
    m_server.close();
}

QString ScreenPictureServer::listen(const QString& path) {
    QLocalServer::removeServer(path);  // one left by a player that did not end cleanly
    if (!m_server.listen(path)) {
        return QStringLiteral("no se pudo escuchar en %1: %2").arg(path, m_server.errorString());
    }
    // Qt leaves the socket at 0700; reading and writing are all it needs.
    if (QFileInfo::exists(path) &&
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        // With the permissions not narrowed, the server stops listening and reports the failure
        // instead of carrying on.
        m_server.close();
        return QStringLiteral("no se pudo cerrar %1 a otros usuarios").arg(path);
    }
    return {};
}

void ScreenPictureServer::onConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        const std::optional<quint32> peer = peerUserId(socket->socketDescriptor());
        // A peer whose user could not be read compares unequal to the allowed one, so it is
        // refused as well.
        if (m_allowedUser && peer != m_allowedUser) {
            qCWarning(lcOperator).noquote()
                << QStringLiteral("conexión rechazada en %1: de otro usuario (%2)")
                       .arg(path(), peer ? QString::number(*peer) : QStringLiteral("desconocido"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_clients.size() >= kMostClients) {
            answerAndClose(*socket, "ERROR ocupado\n");
            // A refused socket never enters m_clients, so drop() would not find it; its deletion
            // is tied to its own signal instead.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->socket = socket;
        // Aborting says "disconnected", which drops the client.
        client->deadline =
            Scheduler::current().oneShot(kDeadline, [socket = QPointer<QLocalSocket>(socket)] {
                if (socket) {
                    socket->abort();
                }
            });
        m_clients.push_back(std::move(client));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Queued: the client (and its deadline) may be what is reporting.
        connect(
            socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); },
            Qt::QueuedConnection);
        // The request may have arrived before readyRead was connected, and no further signal would
        // announce it.
        onReadable(socket);
    }
}

ScreenPictureServer::Client* ScreenPictureServer::clientOf(const QLocalSocket* socket) const {
    const auto found = std::ranges::find_if(
        m_clients, [socket](const auto& each) { return each->socket == socket; });
    return found != m_clients.end() ? found->get() : nullptr;
}

void ScreenPictureServer::onReadable(QLocalSocket* socket) {
    Client* found = clientOf(socket);
    if (found == nullptr || found->answering || !found->socket) {
        return;
    }
    Client& client = *found;
    // Reads one byte past the limit at most, so that an overlong request can be told from one that
    // just fits: with 60 bytes held, up to 5 more are taken, and 65 without a line feed are
    // refused.
    client.request += client.socket->read(kLongestRequest + 1 - client.request.size());
    const qsizetype lineEnd = client.request.indexOf('\n');
    if (lineEnd < 0) {
        if (client.request.size() > kLongestRequest) {
            answerAndClose(*client.socket, "ERROR petición demasiado larga\n");
        }
        return;
    }
    // Set before the answer starts, since the picture takes a while and input that arrives
    // meanwhile must not start a second one.
    client.answering = true;
    // Trimming lets a line that ends in a carriage return and line feed pass too.
    if (client.request.left(lineEnd).trimmed() != "screenshot") {
        answerAndClose(*client.socket, "ERROR petición desconocida\n");
        return;
    }
    answer(client.socket);
}

// The window is grabbed on the GUI thread, as it must be (a frame's time);
// the picture is encoded on the thread pool.
QCoro::Task<void> ScreenPictureServer::answer(QPointer<QLocalSocket> socket) {
    if (!m_window) {
        answerAndClose(*socket, "ERROR no hay ventana\n");
        co_return;
    }
    const QImage picture = m_window->grabWindow();
    if (picture.isNull()) {
        answerAndClose(*socket, "ERROR la ventana no se pudo capturar\n");
        co_return;
    }
    // Named, not a temporary of the awaited call: this compiler destroys those twice.
    QFuture<QByteArray> encoding =
        QtConcurrent::run(QThreadPool::globalInstance(), [picture] { return pngOf(picture); });
    const QByteArray png = co_await encoding;
    // The client may have gone during the encoding. From the wait on, only the coroutine's own
    // variables are used and no member, so it can also finish after the server is destroyed.
    if (socket) {
        answerAndClose(*socket, "PNG " + QByteArray::number(png.size()) + '\n' + png);
    }
}

void ScreenPictureServer::drop(QLocalSocket* socket) {
    const auto client = std::ranges::find_if(
        m_clients, [socket](const auto& each) { return each->socket == socket; });
    if (client == m_clients.end()) {
        return;
    }
    // The record is moved out before the erase and destroyed on return, when the vector is whole
    // again.
    const std::unique_ptr<Client> dropped = std::move(*client);
    m_clients.erase(client);
    if (socket != nullptr) {
        socket->deleteLater();
    }
}

}  // namespace pantalla

/*
 * Sends one request over a local socket and reads back a head line, followed on success by as many
 * PNG bytes as that line announces. The calls block and share one deadline, so each wait gets only
 * the time that earlier ones left. The result holds the picture as QByteArray or the reason for
 * failure as QString.
 */
#include "screenshot_request.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace pantalla::status {

namespace {

constexpr qsizetype kLongestHead = 256;
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Held at 0 or more because Qt's wait functions take a negative time as no limit.
int left(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// Reads up to the first line feed; empty when none came in time.
QByteArray readHead(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    QByteArray head;
    // Stops after at most 257 bytes; a head still without a line feed then fails in the caller.
    while (!head.contains('\n') && head.size() <= kLongestHead) {
        // Buffered bytes are checked first, since waitForReadyRead waits for new data and could
        // time out with the answer already here.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left(deadline))) {
            return {};
        }
        head += socket.read(kLongestHead + 1 - head.size());
    }
    return head;
}

}  // namespace

std::variant<QByteArray, QString> requestScreenshot(const QString& socketPath,
                                                    std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(left(deadline))) {
        return QStringLiteral("el reproductor no contesta en %1: %2")
            .arg(socketPath, socket.errorString());
    }
    socket.write("screenshot\n");
    QByteArray received = readHead(socket, deadline);
    const qsizetype lineEnd = received.indexOf('\n');
    if (lineEnd < 0) {
        return QStringLiteral("el reproductor no respondió a tiempo o cerró la conexión");
    }
    const QByteArray head = received.left(lineEnd);
    // The head read may have taken in the start of the picture, so what follows the line feed is
    // kept.
    QByteArray picture = received.mid(lineEnd + 1);
    if (head.startsWith("ERROR ")) {
        return QStringLiteral("el reproductor no pudo: %1").arg(QString::fromUtf8(head.mid(6)));
    }
    bool isNumber = false;
    // "PNG 2048" gives 2048; any other prefix or a malformed number leaves isNumber false.
    const qint64 size = head.startsWith("PNG ") ? head.mid(4).toLongLong(&isNumber) : -1;
    if (!isNumber || size <= 0 || size > kLargestPicture) {
        return QStringLiteral("respuesta no válida del reproductor");
    }
    while (picture.size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left(deadline))) {
            return QStringLiteral("la captura llegó incompleta");
        }
        picture += socket.read(size - picture.size());
    }
    if (!picture.startsWith(kPngSignature)) {
        return QStringLiteral("la respuesta no es una imagen PNG");
    }
    return picture;
}

}  // namespace pantalla::status

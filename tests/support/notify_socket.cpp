/*
 * Receives datagrams on a unix socket bound inside a temporary folder and hands them to a test.
 * The constructor does the whole setup and records a reason in m_failure when it cannot, so
 * failure() is worth a look before path() is given to a sender. After that, take() empties the
 * kernel's queue without ever waiting.
 */
#include "support/notify_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pantalla::test {

NotifySocket::NotifySocket() : m_path(m_dir.filePath(QStringLiteral("notify"))) {
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte of sun_path for the terminating zero, which the zeroed address already
    // supplies.
    if (!m_dir.isValid() || path.size() >= qsizetype(sizeof(address.sun_path))) {
        m_failure = QStringLiteral("no room for the socket at ") + m_path;
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        m_failure = QStringLiteral("cannot bind ") + m_path + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(errno));
    }
}

NotifySocket::~NotifySocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QList<QByteArray> NotifySocket::take() {
    QList<QByteArray> messages;
    char buffer[4096];
    // Without a descriptor the loop is skipped and the list comes back empty.
    while (m_fd >= 0) {
        const ssize_t received = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (received < 0) {
            break;  // EAGAIN: nothing more waiting
        }
        messages.append(QByteArray(buffer, received));
    }
    return messages;
}

}  // namespace pantalla::test

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace pantalla::test {

// A unix datagram socket in a temporary folder, standing in for the one systemd
// gives a service in NOTIFY_SOCKET: it keeps every message sent to it.
class NotifySocket {
public:
    NotifySocket();
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    // Empty when the socket is bound; else what went wrong.
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] QString path() const { return m_path; }

    // The messages that arrived since the last call, oldest first, one per datagram.
    [[nodiscard]] QList<QByteArray> take();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_failure;
    int m_fd = -1;
};

}  // namespace pantalla::test

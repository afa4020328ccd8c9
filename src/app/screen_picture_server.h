#pragma once

#include "platform/scheduler.h"

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;
class QQuickWindow;

namespace pantalla {

// Answers the operator's tool with a picture of the window as drawn, over a
// local socket that only this user can open: the socket file is the user's
// alone (0600) in a folder of the user's alone, and each connection's peer is
// checked by the kernel's word (SO_PEERCRED) before it is heard. Nothing
// listens on the network.
//
// The request is one line, "screenshot"; the answer is "PNG <bytes>" and a line
// feed, then the picture, or "ERROR <reason>" and a line feed; then the
// connection closes. A request longer than a line or slower than its deadline
// is cut off; a few clients at a time are heard, the others refused.
class ScreenPictureServer : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kLongestRequest = 64;
    static constexpr std::chrono::seconds kDeadline{10};
    static constexpr std::size_t kMostClients = 4;

    explicit ScreenPictureServer(QQuickWindow& window, QObject* parent = nullptr);
    ~ScreenPictureServer() override;
    ScreenPictureServer(const ScreenPictureServer&) = delete;
    ScreenPictureServer& operator=(const ScreenPictureServer&) = delete;

    // Listens at `path`, whose folder only this user may enter; answers the failure.
    [[nodiscard]] QString listen(const QString& path);
    [[nodiscard]] QString path() const { return m_server.fullServerName(); }
    // The user whose connections are heard: this process's, unless a test says otherwise.
    void setAllowedUser(quint32 userId) { m_allowedUser = userId; }

private:
    struct Client;

    void onConnection();
    [[nodiscard]] Client* clientOf(const QLocalSocket* socket) const;
    void onReadable(QLocalSocket* socket);
    QCoro::Task<void> answer(QPointer<QLocalSocket> socket);
    void drop(QLocalSocket* socket);

    QPointer<QQuickWindow> m_window;
    QLocalServer m_server;
    std::optional<quint32> m_allowedUser;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace pantalla

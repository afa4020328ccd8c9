#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

namespace pantalla::test {

// A plain HTTP server on 127.0.0.1 that answers GET requests for the paths it
// was given with their bytes (status 200, then the connection closes) and any
// other path with 404. It counts the requests per path.
class LoopbackFileServer : public QObject {
    Q_OBJECT

public:
    LoopbackFileServer();

    void serve(const QString& path, QByteArray body, QByteArray contentType);
    // The address of `path` on this server, e.g. "/media/clip.mp4".
    [[nodiscard]] QUrl url(const QString& path) const;
    [[nodiscard]] int requestsFor(const QString& path) const { return m_requests.value(path); }

private:
    void answer(QTcpSocket* socket);

    struct File {
        QByteArray body;
        QByteArray contentType;
    };
    QTcpServer m_server;
    QHash<QString, File> m_files;
    QHash<QString, int> m_requests;
};

}  // namespace pantalla::test

// The picture socket: the user's alone, checked peer by peer, bounded, and
// answering with the window as drawn.
#include "app/screen_picture_server.h"
#include "platform/user_folders.h"
#include "screenshot_request.h"
#include "support/test_environment.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QImage>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr QRgb kTeal = 0xff008080;

// What a client in another thread got, while this thread serves the socket.
template <typename Result>
std::optional<Result> served(QFuture<Result> future) {
    const QDeadlineTimer deadline(30s);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    return future.isFinished() ? std::optional(future.result()) : std::nullopt;
}

// The user-id check alone: a connection from this process by the path, in a
// child that becomes `userId` first; its errno, 0 when it connected.
int connectAs(uid_t userId, const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(userId) != 0 || ::setuid(userId) != 0) {
            ::_exit(100);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray local = QFile::encodeName(path);
        std::memcpy(address.sun_path, local.constData(),
                    std::min<std::size_t>(local.size(), sizeof(address.sun_path) - 1));
        const int result =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        ::_exit(result == 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class ScreenPictureServerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<ScreenPictureServer> m_server;

    [[nodiscard]] QString folder() const { return m_dir->filePath(u"runtime/pantalla"_s); }
    [[nodiscard]] QString socketPath() const { return folder() + u"/screen.socket"_s; }

    // A raw exchange: what the server answers to `request` before it closes.
    QByteArray exchange(const QByteArray& request) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(5000)) {
            return "not connected";
        }
        socket.write(request);
        socket.flush();
        QByteArray answer;
        const QDeadlineTimer deadline(15s);
        while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
            QTest::qWait(20);
            answer += socket.readAll();
        }
        return socket.state() == QLocalSocket::UnconnectedState ? answer + socket.readAll()
                                                                : QByteArray("still open");
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_dir->filePath(u"runtime"_s)));
        QCOMPARE(makePrivateFolder(folder()), QString());
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(QColor::fromRgb(kTeal));
        m_window->resize(160, 90);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_server = std::make_unique<ScreenPictureServer>(*m_window);
        QCOMPARE(m_server->listen(socketPath()), QString());
    }

    void cleanup() {
        m_server.reset();
        m_window.reset();
        m_dir.reset();
    }

    // The folder is the user's alone, and so is the socket in it.
    void theSocketIsTheUsersAlone() {
        struct stat folderStatus {};
        QCOMPARE(::stat(QFile::encodeName(folder()).constData(), &folderStatus), 0);
        QCOMPARE(folderStatus.st_mode & 07777, static_cast<mode_t>(0700));
        struct stat socketStatus {};
        QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &socketStatus), 0);
        QVERIFY(S_ISSOCK(socketStatus.st_mode));
        QCOMPARE(socketStatus.st_mode & 0777, static_cast<mode_t>(0600));
        QCOMPARE(socketStatus.st_uid, ::geteuid());
        // A folder that is open to others is closed again; a link is refused.
        QVERIFY(QFile::setPermissions(folder(), QFile::Permissions(0x7777)));
        QCOMPARE(makePrivateFolder(folder()), QString());
        QCOMPARE(::stat(QFile::encodeName(folder()).constData(), &folderStatus), 0);
        QCOMPARE(folderStatus.st_mode & 07777, static_cast<mode_t>(0700));
        QVERIFY(QFile::link(folder(), m_dir->filePath(u"link"_s)));
        QVERIFY(!makePrivateFolder(m_dir->filePath(u"link"_s)).isEmpty());
    }

    // The tool gets a PNG of the window as drawn.
    void answersWithThePictureOfTheWindow() {
        const QString path = socketPath();
        const auto answer =
            served(QtConcurrent::run([path] { return status::requestScreenshot(path, 20s); }));
        QVERIFY(answer);
        const auto* png = std::get_if<QByteArray>(&*answer);
        QVERIFY2(png != nullptr, png != nullptr ? "" : qPrintable(std::get<QString>(*answer)));
        const QImage picture = QImage::fromData(*png, "PNG");
        QCOMPARE(picture.size(), m_window->size() * m_window->devicePixelRatio());
        QCOMPARE(picture.pixel(10, 10) | 0xff000000, kTeal);
        QCOMPARE(picture.pixel(150, 80) | 0xff000000, kTeal);
    }

    // A peer whose user is not the allowed one is cut off unheard.
    void anotherUserIsRefused() {
        m_server->setAllowedUser(::geteuid() + 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"de otro usuario"_s));
        QCOMPARE(exchange("screenshot\n"), QByteArray());
    }

    // Run as root, a process of another user cannot even reach the socket.
    void anotherUsersProcessCannotConnect() {
        if (::geteuid() != 0) {
            QSKIP("needs root to become another user");
        }
        QCOMPARE(connectAs(65534, socketPath()), EACCES);
    }

    void requestsAreBounded_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("longer than a line")
            << QByteArray(200, 'a') << QByteArray("ERROR petición demasiado larga\n");
        QTest::newRow("unknown") << QByteArray("shutdown\n")
                                 << QByteArray("ERROR petición desconocida\n");
    }

    void requestsAreBounded() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QCOMPARE(exchange(request), answer);
    }

    // A client that says nothing is cut off at the deadline.
    void aSilentClientIsCutOff() {
        VirtualTime time;
        m_server.reset();
        m_server = std::make_unique<ScreenPictureServer>(*m_window);
        QCOMPARE(m_server->listen(socketPath()), QString());
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        QVERIFY(socket.waitForConnected(5000));
        QTest::qWait(100);
        QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
        time.advance(ScreenPictureServer::kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
    }
};

QTEST_MAIN(ScreenPictureServerTest)
#include "test_screen_picture_server.moc"

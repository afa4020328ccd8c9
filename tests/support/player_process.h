#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

namespace pantalla::test {

class XServer;

// A real player process started as it is deployed (full screen, no
// PANTALLA_WINDOW) on `server`, with a home of its own (settings, cache, runtime
// folder, temporary files, no session bus) and the deployment's addresses on
// `service` (the base address of a loopback content service). The test may add to environment()
// before start(); the process is killed when this goes.
class PlayerProcess {
public:
    PlayerProcess(const XServer& server, const QUrl& service);
    // The same on the display server that `screen` (the system's environment
    // pointed at it) names: a Wayland compositor's, for one.
    PlayerProcess(QProcessEnvironment screen, const QUrl& service);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    [[nodiscard]] QProcessEnvironment& environment() { return m_environment; }
    // Starts `program` (the player, or a shell that ends in it); false when it did not start.
    bool start(const QString& program, const QStringList& arguments = {});
    // Sends `signal` to the process.
    void signal(int signal);
    // Sends `signal` and waits for the end; false when it did not end in time.
    bool stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    [[nodiscard]] QProcess& process() { return m_process; }
    // Everything it wrote to standard output and error so far.
    [[nodiscard]] QString output();

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace pantalla::test

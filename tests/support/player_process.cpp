/*
 * Runs a player as a child process shut off from the tester's own session. The constructors build
 * m_environment from the caller's display, private folders under m_home and the service's
 * addresses. start() copies that environment into m_process, so later changes to it do not reach
 * the running player. Signals go to the process id, and output() gathers what the player prints.
 */
#include "support/player_process.h"

#include "support/x_server.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <utility>

#include <signal.h>

namespace pantalla::test {

using namespace Qt::StringLiterals;

PlayerProcess::PlayerProcess(const XServer& server, const QUrl& service)
    : PlayerProcess(server.environment(QProcessEnvironment::systemEnvironment()), service) {}

PlayerProcess::PlayerProcess(QProcessEnvironment screen, const QUrl& service)
    : m_environment(std::move(screen)) {
    m_environment.remove(u"PANTALLA_WINDOW"_s);
    // The slow unwinder the in-process tests use deadlocks the render thread
    // against Mesa's, and at exit the media backend still holds its PulseAudio
    // context, so leaks are left to the in-process tests.
    m_environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    for (const auto& [variable, folder] :
         {std::pair{u"XDG_CONFIG_HOME"_s, u"config"_s}, std::pair{u"XDG_CACHE_HOME"_s, u"cache"_s},
          std::pair{u"XDG_RUNTIME_DIR"_s, u"runtime"_s}, std::pair{u"TMPDIR"_s, u"tmp"_s}}) {
        QDir(m_home.path()).mkpath(folder);
        m_environment.insert(variable, m_home.filePath(folder));
    }
    // The XDG rules want a runtime folder open to its owner alone (mode 0700), which mkpath does
    // not ensure.
    QFile::setPermissions(m_home.filePath(u"runtime"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Nothing here creates this socket, so the player finds no session bus instead of the
    // tester's.
    m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                         u"unix:path="_s + m_home.filePath(u"no-bus"_s));
    // A test run under systemd may inherit these, and the player would then take the runner's
    // notification socket and watchdog for its own.
    for (const char* variable : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) {
        m_environment.remove(QString::fromLatin1(variable));
    }
    // The leading slash makes resolved() replace the path of `service`: a base path of /x/ gives
    // /device/, not /x/device/.
    m_environment.insert(u"PANTALLA_CONTENT_SERVICE_URL"_s,
                         service.resolved(QUrl(u"/device/"_s)).toString());
    m_environment.insert(u"PANTALLA_PAIRING_BASE_URL"_s,
                         service.resolved(QUrl(u"/device/"_s)).toString());
    m_environment.insert(u"PANTALLA_MEDIA_BASE_URL"_s,
                         service.resolved(QUrl(u"/media/"_s)).toString());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

PlayerProcess::~PlayerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        // The wait lets the process end before m_home, destroyed after this body, removes the
        // folders it uses.
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool PlayerProcess::start(const QString& program, const QStringList& arguments) {
    m_process.setProcessEnvironment(m_environment);
    m_process.start(program, arguments);
    return m_process.waitForStarted();
}

void PlayerProcess::signal(int signal) {
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

bool PlayerProcess::stop(int signal, std::chrono::milliseconds timeout) {
    // The parameter hides the method of the same name, hence `this->`.
    this->signal(signal);
    return m_process.waitForFinished(static_cast<int>(timeout.count()));
}

QString PlayerProcess::output() {
    // readAll() takes the bytes out of the process, so they are kept here. Decoding the whole each
    // time keeps a character split between two reads intact.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

}  // namespace pantalla::test

/*
 * Starts a headless cage or sway as a child process and runs command-line tools against it to see
 * and change what it shows. The constructor gives the compositor a folder and an environment of
 * its own, then waits for its socket and for a first screenshot; what goes wrong ends as text in
 * m_failure. Screenshots and the idle watch reach the compositor through environment(), which
 * looks the socket up anew at each call. Check failure() before using the rest.
 */
#include "support/wayland_compositor.h"

#include "support/process_run.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace pantalla::test {

using namespace Qt::StringLiterals;

namespace {

// Who runs the compositor when the test is root: a user every Debian system has.
constexpr auto kUnprivilegedUser = "nobody";

// Where the socket of the compositor in `runtime` is, once it has made one.
QString socketIn(const QString& runtime) {
    // A Wayland server keeps a lock file beside its socket, wayland-0.lock beside wayland-0, and
    // both match the pattern; only the socket's name may be handed to clients.
    const QStringList sockets = QDir(runtime).entryList({u"wayland-*"_s}, QDir::System);
    for (const QString& name : sockets) {
        if (!name.endsWith(u".lock"_s)) {
            return QDir(runtime).filePath(name);
        }
    }
    return {};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands `path` to `account`, and only to it.
bool giveTo(const QString& path, const passwd& account) {
    return ::chown(QFile::encodeName(path).constData(), account.pw_uid, account.pw_gid) == 0 &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

WaylandCompositor::WaylandCompositor(Kind kind) {
    const QString program = kind == Kind::Cage ? u"cage"_s : u"sway"_s;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        m_failure = program + u" is not installed"_s;
        return;
    }
    // The runtime folder is the compositor's own; the clients, root, reach its socket anyway.
    m_runtime = m_home.filePath(u"runtime"_s);
    QDir(m_home.path()).mkpath(u"runtime"_s);
    QStringList command;
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam(kUnprivilegedUser);
        if (account == nullptr || !giveTo(m_runtime, *account)) {
            m_failure = u"no unprivileged user to run "_s + program + u" as"_s;
            return;
        }
        // QTemporaryDir makes its folder for the owner alone. Mode 0711 lets the unprivileged user
        // pass through it to the runtime folder without listing it.
        QFile::setPermissions(m_home.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ExeGroup |
                                                 QFile::ExeOther);
        command = {u"setpriv"_s, u"--reuid="_s + QString::number(account->pw_uid),
                   u"--regid="_s + QString::number(account->pw_gid), u"--clear-groups"_s, u"--"_s};
    }
    // Built from nothing, not from the test's own environment, so that a desktop session around
    // the test does not leak in.
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, m_runtime);
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    environment.insert(u"WLR_BACKENDS"_s, u"headless"_s);
    environment.insert(u"WLR_LIBINPUT_NO_DEVICES"_s, u"1"_s);
    // No GPU here: wlroots draws in software, and screencopy reads those pixels.
    environment.insert(u"WLR_RENDERER"_s, u"pixman"_s);
    if (kind == Kind::Cage) {
        // Cage shows one program, and ends with it: one that waits for the end of
        // its input, which this process holds.
        command += {program, u"--"_s, u"sh"_s, u"-c"_s, u"read -r line"_s};
    } else {
        QFile config(QDir(m_runtime).filePath(u"config"_s));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("output HEADLESS-1 resolution 1280x720\n") < 0) {
            m_failure = u"cannot write sway's configuration"_s;
            return;
        }
        config.close();
        if (::geteuid() == 0) {
            giveTo(config.fileName(), *::getpwnam(kUnprivilegedUser));
        }
        environment.insert(u"SWAYSOCK"_s, QDir(m_runtime).filePath(u"sway.sock"_s));
        command += {program, u"--config"_s, config.fileName()};
    }
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = m_home.filePath(u"compositor.log"_s);
    // QProcess opens the log in this process, so the compositor's user needs no right to write in
    // m_home. With the channels merged, its errors land there too.
    m_compositor.setStandardOutputFile(log);
    // takeFirst() shortens the list before start() reads it through its reference: as root,
    // setpriv is the program and the rest are its arguments.
    m_compositor.start(command.takeFirst(), command);
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (socketIn(m_runtime).isEmpty() && !deadline.hasExpired() &&
           m_compositor.state() != QProcess::NotRunning) {
        // More than a pause: no event loop runs here, so this call is also what lets QProcess
        // notice that the compositor has ended.
        m_compositor.waitForFinished(100);
    }
    if (socketIn(m_runtime).isEmpty()) {
        m_failure =
            program + u" did not start: "_s + QString::fromLocal8Bit(readAll(log)).right(2000);
        return;
    }
    // The output is there once the compositor answers a screenshot.
    while (grab().isNull() && !deadline.hasExpired()) {
        QThread::msleep(100);
    }
    if (grab().isNull()) {
        m_failure = program + u" shows no output that grim can read"_s;
    }
}

WaylandCompositor::~WaylandCompositor() {
    if (m_compositor.state() == QProcess::NotRunning) {
        return;
    }
    m_compositor.closeWriteChannel();  // cage's program ends, and cage with it
    m_compositor.terminate();
    if (!m_compositor.waitForFinished(10000)) {
        m_compositor.kill();
        m_compositor.waitForFinished();
    }
}

QProcessEnvironment WaylandCompositor::environment(QProcessEnvironment base) const {
    // libwayland takes an absolute path as it stands, without looking in XDG_RUNTIME_DIR, so the
    // client's own runtime folder can stay as it is.
    base.insert(u"WAYLAND_DISPLAY"_s, socketIn(m_runtime));
    for (const char* variable : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "SWAYSOCK"}) {
        base.remove(QString::fromLatin1(variable));
    }
    return base;
}

QImage WaylandCompositor::grab() const {
    const QString file = m_home.filePath(u"screen.png"_s);
    // An older screenshot must not pass for the new one.
    QFile::remove(file);
    const ProcessRun run =
        runProcess(u"grim"_s, {u"-t"_s, u"png"_s, file}, {},
                   environment(QProcessEnvironment::systemEnvironment()), std::chrono::seconds(30));
    return run.exitCode == 0 ? QImage(file) : QImage();
}

// The mode is passed as text, QSize(1920, 1080) giving 1920x1080, and swaymsg's exit code tells
// whether sway took it. The socket is named by path, so SWAYSOCK in the test's environment plays
// no part.
bool WaylandCompositor::setOutputSize(QSize size) const {
    const QString mode = QString::number(size.width()) + u'x' + QString::number(size.height());
    const ProcessRun run =
        runProcess(u"swaymsg"_s,
                   {u"-s"_s, QDir(m_runtime).filePath(u"sway.sock"_s), u"output"_s, u"HEADLESS-1"_s,
                    u"resolution"_s, mode},
                   {}, QProcessEnvironment::systemEnvironment(), std::chrono::seconds(30));
    return run.exitCode == 0;
}

IdleWatch::IdleWatch(const WaylandCompositor& compositor, std::chrono::seconds timeout) {
    m_watch.setProcessEnvironment(compositor.environment(QProcessEnvironment::systemEnvironment()));
    m_watch.setProcessChannelMode(QProcess::MergedChannels);
    // swayidle runs each command in a shell that shares its output, so an idle report reaches
    // m_watch as the line seat-idle, and the return of input as seat-active.
    m_watch.start(u"swayidle"_s, {u"timeout"_s, QString::number(timeout.count()),
                                  u"echo seat-idle"_s, u"resume"_s, u"echo seat-active"_s});
    m_watch.waitForStarted();
}

IdleWatch::~IdleWatch() {
    if (m_watch.state() != QProcess::NotRunning) {
        m_watch.terminate();
        if (!m_watch.waitForFinished(10000)) {
            m_watch.kill();
            m_watch.waitForFinished();
        }
    }
}

QString IdleWatch::failure() {
    if (m_watch.state() == QProcess::Running) {
        return {};
    }
    // Reading empties QProcess's buffer, so what was read is kept in m_output for later calls.
    m_output += m_watch.readAll();
    return u"swayidle does not run: "_s + QString::fromLocal8Bit(m_output) + m_watch.errorString();
}

// Counts over all output so far, not only the new part, so a word split between two reads is still
// counted once. QProcess takes in output while an event loop or a waitFor call runs, so a caller
// that polls must let one run between calls.
int IdleWatch::idleReports() {
    m_output += m_watch.readAll();
    return static_cast<int>(m_output.count("seat-idle"));
}

}  // namespace pantalla::test

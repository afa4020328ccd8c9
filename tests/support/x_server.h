#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>

struct xcb_connection_t;

namespace pantalla::test {

// An X server of the test's own, bare (no window manager), and a connection to
// it for looking from outside at what a program shows there.
class XServer {
public:
    enum class Kind {
        Xvfb,
        Xvnc,  // TigerVNC's server: unlike Xvfb, its size can be changed with RandR
    };

    // A window on the root, as the server knows it.
    struct TopLevel {
        QString title;
        QRect geometry;
        bool viewable = false;
    };

    XServer(Kind kind, QSize size);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server runs and the connection is open; else what went wrong.
    [[nodiscard]] QString failure() const { return m_failure; }
    [[nodiscard]] QString display() const { return m_display; }
    // `base` pointed at this server (DISPLAY) and at nothing else (no Wayland,
    // no platform forced on Qt).
    [[nodiscard]] QProcessEnvironment environment(QProcessEnvironment base) const;

    [[nodiscard]] QSize rootSize() const;
    [[nodiscard]] QList<TopLevel> topLevels() const;
    // The root window's pixels, as a screen would show them.
    [[nodiscard]] QImage grab() const;

    // The core protocol's screen saver: blank after `timeout` seconds without input.
    void setScreenSaverTimeout(int seconds);
    // Switches a running screen saver off and starts the idle time again.
    void resetScreenSaver();
    [[nodiscard]] bool screenSaverIsOn() const;
    // The pointer's current image shows no pixel at all (XFixes).
    [[nodiscard]] bool pointerIsInvisible() const;

    // Runs an X client such as xrandr against this server; its exit code, -1 if it did not end.
    int runClient(const QString& program, const QStringList& arguments,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    [[nodiscard]] unsigned rootWindow() const;

    QProcess m_server;
    QString m_display;
    xcb_connection_t* m_connection = nullptr;
    QString m_failure;
};

}  // namespace pantalla::test

#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace pantalla::test {

// A Wayland compositor of the test's own on a headless output (no GPU, no
// screen, no input device), and tools for looking from outside at what a
// client shows there. Compositors refuse to run as root: when the test is root,
// the compositor runs as the unprivileged user "nobody", in a runtime folder of
// that user's (mode 0700), and clients connect by the socket's full path
// (WAYLAND_DISPLAY), as root may.
class WaylandCompositor {
public:
    enum class Kind {
        Cage,  // the kiosk compositor: one program full screen; its output is 1280x720
        Sway,  // a tiling compositor whose output's size can change (swaymsg)
    };

    explicit WaylandCompositor(Kind kind);
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // Empty when the compositor runs and takes clients; else what went wrong.
    [[nodiscard]] QString failure() const { return m_failure; }
    // `base` pointed at this compositor (WAYLAND_DISPLAY) and at nothing else
    // (no X display, no platform forced on Qt, no desktop session).
    [[nodiscard]] QProcessEnvironment environment(QProcessEnvironment base) const;

    // The output's pixels (grim, through the screencopy protocol); null on failure.
    [[nodiscard]] QImage grab() const;
    // Sway only: gives the output a mode of `size`; false when it was refused.
    bool setOutputSize(QSize size) const;

private:
    QTemporaryDir m_home;
    QString m_runtime;
    QProcess m_compositor;
    QString m_failure;
};

// A client that asks the compositor to report the seat idle after `timeout`
// without input (swayidle, through the idle protocol the compositor offers),
// and counts the reports: a compositor holds the report back while a client
// inhibits idle.
class IdleWatch {
public:
    IdleWatch(const WaylandCompositor& compositor, std::chrono::seconds timeout);
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Empty when the watch runs; else what went wrong.
    [[nodiscard]] QString failure();
    // How often the compositor reported the seat idle so far.
    [[nodiscard]] int idleReports();

private:
    QProcess m_watch;
    QByteArray m_output;
};

}  // namespace pantalla::test

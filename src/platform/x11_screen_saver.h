#pragma once

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

namespace pantalla {

// Keeps an X server's own screen saver and its DPMS power saving from blanking
// the display for as long as it lives, through a connection of its own: the
// server ties the suspension to that connection and lifts it by itself when the
// connection closes, even when the process is killed. DPMS, switched off here,
// is switched back on only by the destructor.
class X11ScreenSaverSuspension {
public:
    // `displayName` as in DISPLAY; empty for the process's DISPLAY.
    explicit X11ScreenSaverSuspension(const QByteArray& displayName = {});
    ~X11ScreenSaverSuspension();
    X11ScreenSaverSuspension(const X11ScreenSaverSuspension&) = delete;
    X11ScreenSaverSuspension& operator=(const X11ScreenSaverSuspension&) = delete;

    // Empty while the display is kept on; otherwise why it is not, as one console line.
    [[nodiscard]] QString failure() const { return m_failure; }

private:
    void suspend();
    void switchDpmsOff();

    xcb_connection_t* m_connection = nullptr;
    bool m_suspended = false;
    bool m_dpmsWasOn = false;
    QString m_failure;
};

// Holds an X11ScreenSaverSuspension for the rest of the process when the
// program shows its window on an X server; says in one line when it cannot.
void suspendX11ScreenSaverWhileRunning();

}  // namespace pantalla

#include "app/full_screen_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace pantalla {

FullScreenWindow::FullScreenWindow(QWindow* window) : QObject(window), m_window(window) {
    // Nobody uses a pointer on a waiting-room screen; where it rests it only hides content.
    m_window->setCursor(Qt::BlankCursor);
    connect(m_window, &QWindow::screenChanged, this, &FullScreenWindow::followScreen);
    // An output plugged in, unplugged or made primary: the player moves to the primary one.
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
            &FullScreenWindow::moveToPrimaryScreen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &FullScreenWindow::moveToPrimaryScreen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FullScreenWindow::moveToPrimaryScreen);
    followScreen(m_window->screen());
}

void FullScreenWindow::followScreen(QScreen* screen) {
    QObject::disconnect(m_screenGeometry);
    if (screen != nullptr) {
        m_screenGeometry =
            connect(screen, &QScreen::geometryChanged, this, &FullScreenWindow::cover);
    }
    cover();
}

void FullScreenWindow::moveToPrimaryScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr && primary != m_window->screen()) {
        m_window->setScreen(primary);  // screenChanged brings the window over it
    } else {
        cover();
    }
}

// Without a window manager the size asked for is the size the window gets, and
// the scene graph draws nothing into a window whose size it has never been told.
void FullScreenWindow::cover() {
    if (const QScreen* screen = m_window->screen(); screen != nullptr) {
        m_window->setGeometry(screen->geometry());
    }
    m_window->showFullScreen();
}

}  // namespace pantalla

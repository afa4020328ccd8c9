#pragma once

#include <QObject>
#include <QPointer>

class QScreen;
class QWindow;

namespace pantalla {

// Shows a window over the whole of its screen, without a pointer, and keeps it
// there when the screen changes size or another output takes its place. Window
// managers honour the full-screen state; a bare X server has nobody to do so,
// so the window also takes the screen's geometry itself, before its first frame.
class FullScreenWindow : public QObject {
    Q_OBJECT

public:
    explicit FullScreenWindow(QWindow* window);

private:
    void followScreen(QScreen* screen);
    void moveToPrimaryScreen();
    void cover();

    QPointer<QWindow> m_window;
    QMetaObject::Connection m_screenGeometry;
};

}  // namespace pantalla

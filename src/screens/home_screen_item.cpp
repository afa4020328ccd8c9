/*
 * Starts the home screen in two steps: initLoad on completion, then startAfterFirstFrame once a
 * window has swapped a frame. armFirstFrame runs on completion and on each scene change, so the
 * item may get its window before or after it is complete.
 */
#include "screens/home_screen_item.h"

#include <QQuickWindow>

#include <utility>

namespace pantalla {

HomeScreenItem::HomeScreenItem(QQuickItem* parent) : QQuickItem(parent) {}

void HomeScreenItem::setScreen(HomeScreen* screen) {
    if (screen != m_screen) {
        m_screen = screen;
        Q_EMIT screenChanged();
    }
}

void HomeScreenItem::componentComplete() {
    QQuickItem::componentComplete();
    if (m_screen) {
        m_screen->initLoad();
        m_waitingForFirstFrame = true;
        armFirstFrame();
    }
}

void HomeScreenItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        armFirstFrame();
    }
}

void HomeScreenItem::armFirstFrame() {
    // Drops the connection to a former window, so only the current one counts.
    QObject::disconnect(m_firstFrame);
    QQuickWindow* shown = window();
    if (!m_waitingForFirstFrame || shown == nullptr) {
        return;
    }
    // frameSwapped may come from the render thread; the routine runs on ours.
    m_firstFrame = connect(
        shown, &QQuickWindow::frameSwapped, this,
        [this] {
            QObject::disconnect(m_firstFrame);
            // Swaps already queued still arrive after the disconnect; clearing the flag lets only
            // the first start the routine.
            if (std::exchange(m_waitingForFirstFrame, false) && m_screen) {
                m_screen->startAfterFirstFrame();
            }
        },
        Qt::QueuedConnection);
    // Requests a frame, as an idle window might not swap one.
    shown->update();
}

}  // namespace pantalla

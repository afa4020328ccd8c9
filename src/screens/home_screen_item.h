#pragma once

#include "screens/home_screen.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace pantalla {

// Where the home screen meets its window: once complete it starts the screen,
// and runs the screen's start routine after the window's first frame, so the
// starting view is on screen before the identifier store is read. It decides
// nothing else; the views bind to `screen`.
class HomeScreenItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::HomeScreen* screen READ screen WRITE setScreen NOTIFY screenChanged FINAL)

public:
    explicit HomeScreenItem(QQuickItem* parent = nullptr);

    [[nodiscard]] HomeScreen* screen() const { return m_screen; }
    void setScreen(HomeScreen* screen);

Q_SIGNALS:
    void screenChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void armFirstFrame();

    QPointer<HomeScreen> m_screen;
    bool m_waitingForFirstFrame = false;
    QMetaObject::Connection m_firstFrame;
};

}  // namespace pantalla

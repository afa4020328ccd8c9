#pragma once

#include "providers/display_provider.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace pantalla {

struct Display;

// Quarter turns for the screen: 3 (one turn counter-clockwise) when the
// display's template stands on its side, 0 otherwise and without a display.
[[nodiscard]] int quarterTurnsFor(const Display* display);

// The root page: shows its one child (the home screen) turned by the quarter-turn
// rule of the provider's display, laid out in the turned frame and centred. The
// child is the same item across turns, so its state survives them.
class RotatedScreenWrapper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::DisplayProvider* provider READ provider WRITE setProvider NOTIFY
                   providerChanged FINAL)
    Q_PROPERTY(QQuickItem* child READ child WRITE setChild NOTIFY childChanged FINAL)
    Q_PROPERTY(int quarterTurns READ quarterTurns NOTIFY quarterTurnsChanged FINAL)
    Q_CLASSINFO("DefaultProperty", "child")

public:
    explicit RotatedScreenWrapper(QQuickItem* parent = nullptr);

    [[nodiscard]] DisplayProvider* provider() const { return m_provider; }
    void setProvider(DisplayProvider* provider);
    [[nodiscard]] QQuickItem* child() const { return m_child; }
    void setChild(QQuickItem* child);
    [[nodiscard]] int quarterTurns() const { return m_quarterTurns; }

Q_SIGNALS:
    void providerChanged();
    void childChanged();
    void quarterTurnsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void applyRule();
    void layoutChild();

    QPointer<DisplayProvider> m_provider;
    QPointer<QQuickItem> m_child;
    int m_quarterTurns = 0;
};

}  // namespace pantalla

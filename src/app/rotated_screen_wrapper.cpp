/*
 * Keeps one child item turned and sized to suit the provider's display. Two paths lead to
 * layoutChild(): a change of the turn count, found by applyRule(), and a change of this item's own
 * size or child. The layout is computed afresh from the current size and turns each time, so the
 * order of these events does not matter.
 */
#include "app/rotated_screen_wrapper.h"

#include "models/display.h"
#include "providers/display_provider.h"

namespace pantalla {

int quarterTurnsFor(const Display* display) {
    return display != nullptr && display->template_.isVertical ? 3 : 0;
}

RotatedScreenWrapper::RotatedScreenWrapper(QQuickItem* parent) : QQuickItem(parent) {}

void RotatedScreenWrapper::setProvider(DisplayProvider* provider) {
    if (!subscribe(m_provider, provider, this, &RotatedScreenWrapper::applyRule)) {
        return;
    }
    Q_EMIT providerChanged();
    // The provider may hold a display already, so the rule is applied now and not only at its next
    // change.
    applyRule();
}

void RotatedScreenWrapper::setChild(QQuickItem* child) {
    if (m_child == child) {
        return;
    }
    m_child = child;
    if (m_child) {
        m_child->setParentItem(this);
        // layoutChild() centres the unturned rectangle, which stays centred after the rotation
        // only if it turns about its own centre.
        m_child->setTransformOrigin(QQuickItem::Center);
    }
    Q_EMIT childChanged();
    layoutChild();
}

void RotatedScreenWrapper::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutChild();
}

void RotatedScreenWrapper::applyRule() {
    const int turns = quarterTurnsFor(m_provider ? m_provider->display().get() : nullptr);
    if (turns != m_quarterTurns) {
        m_quarterTurns = turns;
        Q_EMIT quarterTurnsChanged();
        layoutChild();
    }
}

// With an odd number of turns the child gets the screen's height as its width
// and the other way round; either way its centre is the screen's centre.
void RotatedScreenWrapper::layoutChild() {
    if (!m_child) {
        return;
    }
    const bool sideways = m_quarterTurns % 2 != 0;
    // On a 1920x1080 screen with 3 turns the child is 1080x1920 at (420, -420), and the 270 degree
    // rotation brings it exactly over the screen.
    const qreal childWidth = sideways ? height() : width();
    const qreal childHeight = sideways ? width() : height();
    m_child->setSize(QSizeF(childWidth, childHeight));
    m_child->setPosition(QPointF((width() - childWidth) / 2, (height() - childHeight) / 2));
    m_child->setRotation(90.0 * m_quarterTurns);
}

}  // namespace pantalla

#include "widgets/seccion_widget.h"

#include <QQuickWindow>

namespace pantalla {

SeccionWidget::SeccionWidget(QQuickItem* parent) : QQuickItem(parent) {
    setClip(true);
    connect(&m_cycle, &SectionCycle::playlistChanged, this, &SeccionWidget::playlistChanged);
    connect(&m_cycle, &SectionCycle::buildRequested, this, &SeccionWidget::requestBuild);
    connect(&m_cycle, &SectionCycle::secondCounted, this, &SeccionWidget::buildForCount);
}

void SeccionWidget::setMediaBaseUrl(const QUrl& url) {
    if (url != m_cycle.mediaBaseUrl()) {
        m_cycle.setMediaBaseUrl(url);
        Q_EMIT mediaBaseUrlChanged();
    }
}

void SeccionWidget::setVertical(bool vertical) {
    if (vertical != m_cycle.isVertical()) {
        m_cycle.setVertical(vertical);
        Q_EMIT verticalChanged();
    }
}

void SeccionWidget::setSectionId(const QString& id) {
    if (id != m_cycle.sectionId()) {
        m_cycle.setSectionId(id);
        Q_EMIT sectionIdChanged();
    }
}

void SeccionWidget::setPlays(PlayReport* plays) {
    if (plays != m_plays) {
        m_plays = plays;
        m_cycle.setPlayReport(plays);
        Q_EMIT playsChanged();
    }
}

// The cycle goes first, while this item can still hear it.
SeccionWidget::~SeccionWidget() {
    m_cycle.dispose();
    disconnect(&m_cycle, nullptr, this, nullptr);
}

void SeccionWidget::componentComplete() {
    QQuickItem::componentComplete();
    m_cycle.start();
}

void SeccionWidget::updatePolish() {
    QQuickItem::updatePolish();
    m_buildRequested = false;
    m_cycle.build();
}

void SeccionWidget::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_cycle.setSectionSize(newGeometry.size());
}

// A player taken off the screen is disposed of at once, not when its item is
// finally deleted, so no tick or element runs in between.
void SeccionWidget::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) {
        return;
    }
    if (value.window == nullptr && m_cycle.isStarted()) {
        m_cycle.dispose();
    } else {
        requestBuild();
    }
}

void SeccionWidget::requestBuild() {
    if (!m_cycle.isDisposed() && window() != nullptr) {
        m_buildRequested = true;
        polish();
    }
}

// A second counted changes the view only when an overlay comes or goes. Built
// at once, the section asks for a frame only then; a polish would draw one
// every second. A build already waiting for the frame sees the new count.
void SeccionWidget::buildForCount() {
    if (!m_buildRequested && window() != nullptr) {
        m_cycle.build();
    }
}

}  // namespace pantalla

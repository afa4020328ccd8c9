#include "widgets/seccion_widget.h"

#include "models/display.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "widgets/media_source.h"
#include "widgets/overlay_boxes.h"

#include <QQuickWindow>

#include <algorithm>
#include <limits>

namespace pantalla {

using namespace std::chrono_literals;

const QString SeccionWidget::kResetLine =
    QStringLiteral("reseteaaaaaaaaaaaa") + QString(80, QLatin1Char('.'));
const QString SeccionWidget::kWeatherText = QStringLiteral("25\u00B0C \u2600\uFE0F");

namespace {

// The longest element turn a timer can hold; longer durations are cut to it.
constexpr std::int64_t kLongestTurnSeconds = std::numeric_limits<int>::max() / 1000;

std::chrono::milliseconds turnOf(const ElementItem& element) {
    return std::chrono::seconds(
        std::clamp<std::int64_t>(element.durationSeconds, 0, kLongestTurnSeconds));
}

SeccionWidget::ContentKind contentKindOf(const ElementItem* element) {
    if (element == nullptr) {
        return SeccionWidget::ContentKind::None;
    }
    switch (element->type) {
        case ElementType::picture:
            return SeccionWidget::ContentKind::Picture;
        case ElementType::video:
            return SeccionWidget::ContentKind::Video;
        case ElementType::clock:
            return SeccionWidget::ContentKind::Clock;
        case ElementType::weather:
            return SeccionWidget::ContentKind::Weather;
    }
    return SeccionWidget::ContentKind::None;
}

}  // namespace

SeccionWidget::SeccionWidget(QQuickItem* parent) : QQuickItem(parent) {
    setClip(true);
}

SeccionWidget::~SeccionWidget() {
    dispose();
}

void SeccionWidget::setPlaylist(std::shared_ptr<const Playlist> playlist) {
    if (m_playlist == playlist) {
        return;
    }
    m_playlist = std::move(playlist);
    Q_EMIT playlistChanged();
    requestBuild();
}

void SeccionWidget::setProvider(DisplayProvider* provider) {
    // A disposed player may still be handed a holder; its builds do nothing.
    if (!subscribe(m_provider, provider, this, &SeccionWidget::requestBuild)) {
        return;
    }
    Q_EMIT providerChanged();
    requestBuild();
}

void SeccionWidget::start() {
    if (m_started || m_disposed) {
        return;
    }
    m_started = true;
    m_overlayTimer = Scheduler::current().periodic(1s, [this] { tick(); });
    startTimerOrVideo();
    refreshIsVertical();
    requestBuild();
}

void SeccionWidget::tick() {
    bool counted = false;
    if (!m_disposed) {
        if (totalDuration() < m_elapsedSeconds) {
            m_videoFailed = false;
            setCycle(0, 0);
            startTimerOrVideo();
            precacheCurrentImage();
        } else {
            m_elapsedSeconds += 1;
            Q_EMIT cycleChanged();
            counted = true;
        }
    }
    Console::writeLine(QString::number(m_elapsedSeconds));
    Console::writeLine(QStringLiteral("=======") + QString::number(totalDuration()));
    if (counted) {
        buildForCount();
    }
}

// A second counted changes the view only when an overlay comes or goes. Built
// at once, the section asks for a frame only then; a polish would draw one
// every second. A build already waiting for the frame sees the new count.
void SeccionWidget::buildForCount() {
    if (!m_buildRequested && window() != nullptr) {
        build();
    }
}

void SeccionWidget::startTimerOrVideo() {
    m_elementTimer.reset();
    if (m_disposed) {
        return;
    }
    const ElementItem* element = currentElement();
    if (element == nullptr) {
        return;
    }
    if (element->type == ElementType::video) {
        initVideoPlayer();
        return;
    }
    m_elementTimer = Scheduler::current().oneShot(turnOf(*element), [this] { nextElement(); });
}

void SeccionWidget::nextElement() {
    if (m_disposed) {
        return;
    }
    const auto count = static_cast<std::int64_t>(elementCount());
    const std::int64_t next = count > 0 ? (m_currentIndex + 1) % count : 0;
    m_videoFailed = false;
    setCycle(next, next == 0 ? 0 : m_elapsedSeconds);
    startTimerOrVideo();
    precacheCurrentImage();
}

void SeccionWidget::reset() {
    if (m_disposed) {
        return;
    }
    Console::writeLine(kResetLine);
    m_videoFailed = false;
    setCycle(0, 0);
    startTimerOrVideo();
    precacheCurrentImage();
}

void SeccionWidget::precacheCurrentImage() {
    if (m_disposed) {
        return;
    }
    QList<QUrl> sources;
    const std::size_t count = elementCount();
    if (count > 0 && m_currentIndex >= 0 && static_cast<std::size_t>(m_currentIndex) < count) {
        const auto current = static_cast<std::size_t>(m_currentIndex);
        for (const std::size_t index : {current, (current + 1) % count}) {
            const ElementItem& element = m_playlist->elements[index];
            if (element.type == ElementType::picture && element.localPath) {
                sources.append(QUrl::fromLocalFile(*element.localPath));
            }
        }
    }
    if (sources != m_precacheSources) {
        m_precacheSources = sources;
        Q_EMIT precacheSourcesChanged();
    }
}

void SeccionWidget::build() {
    if (m_disposed) {
        return;
    }
    if (elementCount() > 0 && static_cast<std::size_t>(m_currentIndex) >= elementCount()) {
        reset();
    }
    refreshIsVertical();
    const ElementItem* element = currentElement();
    const ContentKind kind = contentKindOf(element);
    const QUrl picture =
        kind == ContentKind::Picture ? mediaSourceFor(*element, mediaBaseUrl()) : QUrl();
    if (kind != m_contentKind || picture != m_pictureSource) {
        m_contentKind = kind;
        m_pictureSource = picture;
        Q_EMIT viewChanged();
    }
    // Overlays are made anew only when they differ, not with every new picture.
    m_overlays.setBoxes(currentOverlayBoxes());
    describeVideo();
}

void SeccionWidget::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_elementTimer.reset();
    m_overlayTimer.reset();
    releaseVideoPlayer();
    if (m_provider) {
        disconnect(m_provider, nullptr, this, nullptr);
    }
}

void SeccionWidget::componentComplete() {
    QQuickItem::componentComplete();
    start();
}

void SeccionWidget::updatePolish() {
    QQuickItem::updatePolish();
    m_buildRequested = false;
    build();
}

void SeccionWidget::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        requestBuild();
    }
}

// A player taken off the screen is disposed of at once, not when its item is
// finally deleted, so no tick or element runs in between.
void SeccionWidget::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) {
        return;
    }
    if (value.window == nullptr && m_started) {
        dispose();
    } else {
        requestBuild();
    }
}

void SeccionWidget::requestBuild() {
    if (!m_disposed && window() != nullptr) {
        m_buildRequested = true;
        polish();
    }
}

QUrl SeccionWidget::mediaBaseUrl() const {
    return m_provider ? m_provider->mediaBaseUrl() : QUrl();
}

void SeccionWidget::refreshIsVertical() {
    const auto display = m_provider ? m_provider->display() : nullptr;
    const bool vertical = display != nullptr && display->template_.isVertical;
    if (vertical != m_isVertical) {
        m_isVertical = vertical;
        Q_EMIT viewChanged();
    }
}

void SeccionWidget::setCycle(std::int64_t index, std::int64_t elapsed) {
    m_currentIndex = index;
    m_elapsedSeconds = elapsed;
    Q_EMIT cycleChanged();
    requestBuild();
}

const ElementItem* SeccionWidget::currentElement() const {
    if (m_currentIndex < 0 || static_cast<std::size_t>(m_currentIndex) >= elementCount()) {
        return nullptr;
    }
    return &m_playlist->elements[static_cast<std::size_t>(m_currentIndex)];
}

std::size_t SeccionWidget::elementCount() const {
    return m_playlist ? m_playlist->elements.size() : 0;
}

std::int64_t SeccionWidget::totalDuration() const {
    return m_playlist ? m_playlist->totalDuration : 0;
}

std::vector<OverlayBox> SeccionWidget::currentOverlayBoxes() {
    if (!m_playlist) {
        return {};
    }
    return buildOverlays(m_playlist->overlays, size(), m_elapsedSeconds,
                         [this](const QString& failure) { reportUnreadableColor(failure); });
}

// An overlay with an unreadable colour is left out of the section; the failure
// is logged the first time this player meets it.
void SeccionWidget::reportUnreadableColor(const QString& failure) {
    if (!m_reportedFailures.contains(failure)) {
        m_reportedFailures.insert(failure);
        DiagnosticLog::instance().report(lcPlayback(), failure);
    }
}

}  // namespace pantalla

/*
 * Plays one section's playlist on two independent timers. A periodic one counts seconds and
 * restarts the cycle once the playlist's total is past; a one-shot one ends the turn of each
 * element that is not a video. Moving to an element goes through setCycle, which closes one turn
 * record and opens the next, and startTimerOrVideo must follow to give the new element its turn.
 * Setters store a value and ask for a build; build() later derives the content kind, picture
 * address and overlays from the current state. After dispose() nothing starts or builds again.
 */
#include "widgets/section_cycle.h"

#include "models/display.h"
#include "platform/log_categories.h"
#include "widgets/media_source.h"

#include <algorithm>
#include <limits>

namespace pantalla {

using namespace std::chrono_literals;

const QString SectionCycle::kResetLine =
    QStringLiteral("reseteaaaaaaaaaaaa") + QString(80, QLatin1Char('.'));
const QString SectionCycle::kWeatherText = QStringLiteral("25\u00B0C \u2600\uFE0F");

namespace {

// The longest element turn a timer can hold; longer durations are cut to it.
constexpr std::int64_t kLongestTurnSeconds = std::numeric_limits<int>::max() / 1000;

SectionCycle::ContentKind contentKindOf(const ElementItem* element) {
    if (element == nullptr) {
        return SectionCycle::ContentKind::None;
    }
    switch (element->type) {
        case ElementType::picture:
            return SectionCycle::ContentKind::Picture;
        case ElementType::video:
            return SectionCycle::ContentKind::Video;
        case ElementType::clock:
            return SectionCycle::ContentKind::Clock;
        case ElementType::weather:
            return SectionCycle::ContentKind::Weather;
    }
    return SectionCycle::ContentKind::None;
}

}  // namespace

// None for a video, whose turn has no timer. Other durations are clamped to what an int of
// milliseconds holds: -5 becomes 0 s, and anything above 2147483 s is cut to that.
std::optional<std::chrono::milliseconds> timedTurnOf(const ElementItem& element) {
    if (element.type == ElementType::video) {
        return std::nullopt;
    }
    return std::chrono::seconds(
        std::clamp<std::int64_t>(element.durationSeconds, 0, kLongestTurnSeconds));
}

// The count at which the next tick restarts the cycle. A total of 10 gives 11, so the count runs
// from 0 to 11 and the twelfth tick sets it back to 0. A negative total gives 0, which restarts at
// every tick; the largest value is returned as it is because adding 1 would overflow.
std::int64_t lastCycleSecond(std::int64_t totalDuration) {
    if (totalDuration < 0) {
        return 0;
    }
    return totalDuration == std::numeric_limits<std::int64_t>::max() ? totalDuration
                                                                     : totalDuration + 1;
}

SectionCycle::SectionCycle(QObject* parent) : QObject(parent) {}

SectionCycle::~SectionCycle() {
    dispose();
}

void SectionCycle::setPlaylist(std::shared_ptr<const Playlist> playlist) {
    // Compares pointers, not contents: an equal playlist in a new object counts as a change. The
    // index, the count and the running element timer stay as they are; build() deals with an index
    // or element that no longer fits.
    if (m_playlist == playlist) {
        return;
    }
    m_playlist = std::move(playlist);
    Q_EMIT playlistChanged();
    requestBuild();
}

void SectionCycle::setSectionSize(QSizeF size) {
    if (size != m_sectionSize) {
        m_sectionSize = size;
        requestBuild();
    }
}

void SectionCycle::setMediaBaseUrl(const QUrl& url) {
    if (url != m_mediaBaseUrl) {
        m_mediaBaseUrl = url;
        requestBuild();
    }
}

void SectionCycle::setVertical(bool vertical) {
    if (vertical != m_isVertical) {
        m_isVertical = vertical;
        Q_EMIT viewChanged();
        requestBuild();
    }
}

void SectionCycle::start() {
    // Works once; a disposed cycle cannot be started again.
    if (m_started || m_disposed) {
        return;
    }
    m_started = true;
    m_overlayTimer = Scheduler::current().periodic(1s, [this] { tick(); });
    beginTurnRecord();
    startTimerOrVideo();
    requestBuild();
}

void SectionCycle::tick() {
    bool counted = false;
    if (!m_disposed) {
        if (m_elapsedSeconds >= lastCycleSecond(totalDuration())) {
            m_videoFailed = false;
            setCycle(0, 0, CutReason::kCycleRestart);
            startTimerOrVideo();
            precacheCurrentImage();
        } else {
            m_elapsedSeconds += 1;
            Q_EMIT cycleChanged();
            // Set only for a plain count. A restart has already asked for a build through
            // setCycle, so it does not announce a counted second too.
            counted = true;
        }
    }
    qCInfo(lcConsole).nospace().noquote() << m_elapsedSeconds;
    qCInfo(lcConsole).nospace().noquote() << "=======" << totalDuration();
    if (counted) {
        Q_EMIT secondCounted();
    }
}

void SectionCycle::startTimerOrVideo() {
    // Dropped before anything else, so the timer of the element just left cannot end the turn of
    // the next one, even when that is a video or nothing.
    m_elementTimer.reset();
    if (m_disposed) {
        return;
    }
    const ElementItem* element = currentElement();
    if (element == nullptr) {
        return;
    }
    const auto turn = timedTurnOf(*element);
    if (!turn) {
        initVideoPlayer();
        return;
    }
    m_elementTimer = Scheduler::current().oneShot(*turn, [this] { nextElement(); });
}

void SectionCycle::nextElement() {
    // No cut reason: the element had its full time.
    advance(nullptr);
}

void SectionCycle::advance(const char* cutReason) {
    if (m_disposed) {
        return;
    }
    const auto count = static_cast<std::int64_t>(elementCount());
    // With 3 elements, index 2 wraps to 0 and the count of seconds restarts, while index 0 goes to
    // 1 and keeps the count. A single element wraps at every turn. The test for an empty playlist
    // avoids a remainder by zero.
    const std::int64_t next = count > 0 ? (m_currentIndex + 1) % count : 0;
    m_videoFailed = false;
    setCycle(next, next == 0 ? 0 : m_elapsedSeconds, cutReason);
    startTimerOrVideo();
    precacheCurrentImage();
}

void SectionCycle::reset() {
    if (m_disposed) {
        return;
    }
    qCInfo(lcConsole).nospace().noquote() << kResetLine;
    m_videoFailed = false;
    setCycle(0, 0, CutReason::kNewDocument);
    startTimerOrVideo();
    precacheCurrentImage();
}

void SectionCycle::precacheCurrentImage() {
    if (m_disposed) {
        return;
    }
    QList<QUrl> sources;
    const std::size_t count = elementCount();
    // The index can lie past the end here, since a shorter playlist may have arrived and not been
    // built yet.
    if (count > 0 && m_currentIndex >= 0 && static_cast<std::size_t>(m_currentIndex) < count) {
        const auto current = static_cast<std::size_t>(m_currentIndex);
        // The element shown and the one after it, wrapping at the end; with a single element both
        // are the same. Only pictures with a local copy are listed.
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

void SectionCycle::build() {
    if (m_disposed) {
        return;
    }
    // A shorter playlist can leave the index past its end. Starting over comes before
    // currentElement(), which would otherwise return null and leave the section empty.
    if (elementCount() > 0 && static_cast<std::size_t>(m_currentIndex) >= elementCount()) {
        reset();
    }
    const ElementItem* element = currentElement();
    // A new document that put another element at this place: the turn of the
    // one shown until now ends here.
    if (m_started && element != nullptr && !m_turnRecord.shows(*element)) {
        m_turnRecord.end(CutReason::kNewDocument);
        beginTurnRecord();
    }
    const ContentKind kind = contentKindOf(element);
    // `element` is dereferenced only for a picture, a kind that a null element never has.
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

void SectionCycle::dispose() {
    if (m_disposed) {
        return;
    }
    // Set first, so that whatever the steps below set off finds the cycle disposed and returns
    // early. It also makes a second call harmless, as when the destructor follows an explicit
    // dispose().
    m_disposed = true;
    m_turnRecord.end(CutReason::kNewDocument);
    m_elementTimer.reset();
    m_overlayTimer.reset();
    releaseVideoPlayer();
}

void SectionCycle::requestBuild() {
    if (!m_disposed) {
        Q_EMIT buildRequested();
    }
}

// The order matters: the old record ends before the index moves, and the new one begins once the
// index names the new element. Listeners of cycleChanged therefore see index, count and turn
// already in step. The turn number rises even when the index stays, as in a playlist of one
// element.
void SectionCycle::setCycle(std::int64_t index, std::int64_t elapsed, const char* cutReason) {
    m_turnRecord.end(cutReason);
    ++m_turn;
    m_currentIndex = index;
    m_elapsedSeconds = elapsed;
    beginTurnRecord();
    Q_EMIT cycleChanged();
    requestBuild();
}

void SectionCycle::beginTurnRecord() {
    if (const ElementItem* element = currentElement()) {
        m_turnRecord.begin(m_sectionId, *element);
    }
}

const ElementItem* SectionCycle::currentElement() const {
    // Also covers no playlist, which counts as zero elements.
    if (m_currentIndex < 0 || static_cast<std::size_t>(m_currentIndex) >= elementCount()) {
        return nullptr;
    }
    // Points into the playlist, so it is valid only while that playlist is held; do not keep it
    // across setPlaylist.
    return &m_playlist->elements[static_cast<std::size_t>(m_currentIndex)];
}

std::size_t SectionCycle::elementCount() const {
    return m_playlist ? m_playlist->elements.size() : 0;
}

std::int64_t SectionCycle::totalDuration() const {
    return m_playlist ? m_playlist->totalDuration : 0;
}

std::vector<OverlayBox> SectionCycle::currentOverlayBoxes() {
    if (!m_playlist) {
        return {};
    }
    return buildOverlays(m_playlist->overlays, m_sectionSize, m_elapsedSeconds,
                         [this](const QString& failure) { reportUnreadableColor(failure); });
}

// An overlay with an unreadable colour is left out of the section; the failure
// is logged the first time this player meets it.
void SectionCycle::reportUnreadableColor(const QString& failure) {
    // Keyed by the failure's text: two overlays with the same bad colour give one line, and the
    // rebuild at each counted second adds none.
    if (!m_reportedFailures.contains(failure)) {
        m_reportedFailures.insert(failure);
        qCWarning(lcPlayback).noquote() << failure;
    }
}

}  // namespace pantalla

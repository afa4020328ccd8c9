// The video elements of a section: starting a player for the current element,
// handing it over, noticing its end or its breaking off, and letting go of players.
#include "widgets/section_cycle.h"

#include "platform/log_categories.h"
#include "widgets/media_source.h"

#include <algorithm>

namespace pantalla {

namespace {

// Switching looping off is not waited for, and its failure changes nothing.
QCoro::Task<> switchLoopingOff(VideoPlayer& player) {
    try {
        co_await player.setLooping(false);
    } catch (const std::exception& error) {
        qCWarning(lcVideo).noquote() << QStringLiteral("no se pudo quitar la repetición: ") +
                                            QString::fromUtf8(error.what());
    }
}

}  // namespace

void SectionCycle::initVideoPlayer() {
    startVideo();
}

namespace {

void reportVideoFailure(const QString& name, const QString& why) {
    qCWarning(lcVideo).noquote() << QStringLiteral("no se pudo reproducir %1: %2").arg(name, why);
}

}  // namespace

// Each start runs on its own; starts may overlap, and the one that reaches its
// hand-over last leaves its player current. A start that outlives its section
// touches nothing of it and drops (so releases) the player it made.
QCoro::Task<> SectionCycle::startVideo() {
    const QPointer<SectionCycle> self(this);
    const ElementItem* element = currentElement();
    if (m_disposed || element == nullptr) {
        co_return;
    }
    const QString value = element->value;  // the element may be gone after a wait
    const QUrl source = mediaSourceFor(*element, mediaBaseUrl());
    if (keepVideoOnShow(source)) {
        co_return;
    }
    VideoPlayerPtr player = VideoPlayer::create(source);
    const QPointer<VideoPlayer> started = player.get();
    m_startingVideos.push_back({started, source, m_turn});
    // Touches only the player: the section may be gone when it fires.
    const auto stalled = std::make_shared<bool>(false);
    TimerHandle openingGuard = Scheduler::current().oneShot(kVideoOpeningLimit, [started, stalled] {
        if (started && !started->isInitialized()) {
            *stalled = true;
            started->release();  // the opening fails, as a video that cannot play
        }
    });
    try {
        co_await player->initialize();
        openingGuard.reset();
        if (outlived(self)) {
            co_return;
        }
        co_await player->setVolume(0.0);
        if (outlived(self)) {
            co_return;
        }
        switchLoopingOff(*player);
        handOver(std::move(player), source, value);
        co_await started->play();
    } catch (const std::exception& error) {
        if (outlived(self)) {
            co_return;
        }
        // A player handed over that the section is done with (replaced by a
        // newer start, ended, or failed on show) was released on purpose; its
        // pending play failing is no failure of this section.
        const bool handedOver = player == nullptr;
        if (handedOver && (started.isNull() || started != m_videoController.get() ||
                           !started->hasListener(this))) {
            co_return;
        }
        const QString why = *stalled ? QStringLiteral("no se abrió en %1 s")
                                           .arg(std::chrono::seconds(kVideoOpeningLimit).count())
                                     : QString::fromUtf8(error.what());
        reportVideoFailure(value, why);
        const auto start = std::ranges::find_if(
            m_startingVideos, [&](const StartingVideo& entry) { return entry.player == started; });
        // A start not among those waiting was handed over: it serves the current player's turn.
        const bool ofTurnOnShow =
            start == m_startingVideos.end() ? m_videoTurn == m_turn : start->turn == m_turn;
        if (start != m_startingVideos.end()) {
            m_startingVideos.erase(start);
        }
        failVideoElement(why, ofTurnOnShow);
    }
}

bool SectionCycle::outlived(const QPointer<SectionCycle>& self) {
    return self.isNull() || self->m_disposed;
}

// When a restart of a cycle shorter than the video comes back to it, the start
// still pending, or the player still playing for the turn that just ended,
// serves the new turn as well: the store is not asked again, and the opening
// and progress deadlines hold instead of starting over.
bool SectionCycle::keepVideoOnShow(const QUrl& source) {
    for (StartingVideo& start : m_startingVideos) {
        if (start.source == source && start.player && !start.player->isReleased()) {
            start.turn = m_turn;
            return true;
        }
    }
    if (m_videoController && m_videoSource == source && m_videoTurn && *m_videoTurn + 1 == m_turn &&
        m_videoController->hasListener(this)) {
        m_videoTurn = m_turn;
        return true;
    }
    return false;
}

// The previous player goes first, so that its picture stays on show until the
// new player is ready; then the new one becomes current in one change.
void SectionCycle::handOver(VideoPlayerPtr player, const QUrl& source, const QString& name) {
    const auto start = std::ranges::find_if(
        m_startingVideos, [&](const StartingVideo& entry) { return entry.player == player.get(); });
    m_videoTurn.reset();
    if (start != m_startingVideos.end()) {
        m_videoTurn = start->turn;
        m_startingVideos.erase(start);
    }
    if (m_videoController) {
        m_videoController->detachListener(this);
        disconnect(m_videoController.get(), &VideoPlayer::stateChanged, this,
                   &SectionCycle::describeVideo);
        m_videoController.reset();
    }
    m_videoController = std::move(player);
    m_videoSource = source;
    m_videoName = name;
    m_videoFailed = false;
    connect(m_videoController.get(), &VideoPlayer::stateChanged, this,
            &SectionCycle::describeVideo);
    Q_EMIT cycleChanged();
    describeVideo();
    requestBuild();
    m_videoController->attachListener(this, [this] {
        checkVideoEnd();
        watchVideoOnShow();
    });
    m_lastPosition = m_videoController->position();
    m_stallGuard.reset();
    if (isVideoOnShow()) {
        armStallGuard();
    }
}

// The icon shows at once; the cycle moves on after a pause, even when the
// element has changed in the meantime. The call is not cancelled, but it ends
// with the section.
void SectionCycle::failVideoElement(const QString& why, bool ofTurnOnShow) {
    if (ofTurnOnShow) {
        m_turnRecord.markFailed(why);
    }
    m_videoFailed = true;
    Q_EMIT cycleChanged();
    describeVideo();
    requestBuild();
    std::erase_if(m_delayedCalls, [](const DelayedCall& call) { return *call.done; });
    auto done = std::make_shared<bool>(false);
    m_delayedCalls.push_back({Scheduler::current().oneShot(kVideoFailurePause,
                                                           [this, done] {
                                                               *done = true;
                                                               nextElement();
                                                           }),
                              done});
}

bool SectionCycle::isVideoOnShow() const {
    return m_videoController && m_videoTurn == m_turn && !m_videoFailed &&
           m_videoController->hasListener(this);
}

// While the video on show plays, an error or a position that stops moving for
// the stall limit ends its element, as a start that failed does.
void SectionCycle::watchVideoOnShow() {
    if (!isVideoOnShow()) {
        m_stallGuard.reset();
        return;
    }
    const VideoPlayer& player = *m_videoController;
    if (!player.isInitialized()) {
        const QString why = QStringLiteral("falló mientras se reproducía");
        failVideoOnShow(
            player.errorText().isEmpty() ? why : why + QStringLiteral(": ") + player.errorText());
        return;
    }
    if (player.position() != m_lastPosition) {
        m_lastPosition = player.position();
        armStallGuard();
    }
}

void SectionCycle::armStallGuard() {
    m_stallGuard = Scheduler::current().oneShot(kVideoStallLimit, [this] {
        if (isVideoOnShow()) {
            failVideoOnShow(QStringLiteral("no avanzó en %1 s")
                                .arg(std::chrono::seconds(kVideoStallLimit).count()));
        }
    });
}

// The player stays current, as after its end, but is released so that it asks
// the store no more; its later reports change nothing.
void SectionCycle::failVideoOnShow(const QString& why) {
    m_stallGuard.reset();
    m_videoController->detachListener(this);
    reportVideoFailure(m_videoName, why);
    m_videoController->release();
    failVideoElement(why, true);
}

void SectionCycle::checkVideoEnd() {
    if (!m_videoController) {
        return;
    }
    if (m_videoController->isInitialized() &&
        m_videoController->position() >= m_videoController->duration()) {
        // A video that played on out of sight after a restart moves the cycle
        // on from wherever it stands, cutting that element's turn short.
        const bool ownTurn = m_videoTurn == m_turn;
        m_videoController->detachListener(this);
        advance(ownTurn ? nullptr : CutReason::kVideoEndedOutOfSight);
    }
}

// Part of disposal. Starting players are released too: their starts then end
// at once, without touching the section.
void SectionCycle::releaseVideoPlayer() {
    if (m_videoController) {
        m_videoController->detachListener(this);
        disconnect(m_videoController.get(), nullptr, this, nullptr);
        m_videoController.reset();
    }
    m_stallGuard.reset();
    const auto starting = std::exchange(m_startingVideos, {});
    for (const StartingVideo& start : starting) {
        if (start.player) {
            start.player->release();
        }
    }
}

void SectionCycle::describeVideo() {
    VideoContent content = VideoContent::NoVideo;
    QSizeF box;
    if (m_videoFailed) {
        content = VideoContent::VideoFailureIcon;
    } else if (m_videoController && m_videoController->isInitialized()) {
        content = VideoContent::VideoPicture;
        box = m_videoController->naturalSize();
        if (m_isVertical) {
            box.transpose();
        }
    }
    VideoPlayer* const shown =
        content == VideoContent::VideoPicture ? m_videoController.get() : nullptr;
    if (content != m_videoContent || box != m_videoBox || shown != m_shownPlayer) {
        m_videoContent = content;
        m_videoBox = box;
        m_shownPlayer = shown;
        Q_EMIT videoChanged();
    }
}

}  // namespace pantalla

// The video elements of a section: starting a player for the current element,
// handing it over, noticing its end, and letting go of players.
#include "widgets/section_cycle.h"

#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "widgets/media_source.h"

namespace pantalla {

namespace {

// Switching looping off is not waited for, and its failure changes nothing.
QCoro::Task<> switchLoopingOff(VideoPlayer& player) {
    try {
        co_await player.setLooping(false);
    } catch (const std::exception& error) {
        DiagnosticLog::instance().report(
            lcVideo(),
            QStringLiteral("no se pudo quitar la repetición: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

void SectionCycle::initVideoPlayer() {
    startVideo();
}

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
    VideoPlayerPtr player = VideoPlayer::create(mediaSourceFor(*element, mediaBaseUrl()));
    const QPointer<VideoPlayer> started = player.get();
    m_startingPlayers.append(started);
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
        handOver(std::move(player));
        co_await started->play();
    } catch (const std::exception& error) {
        if (outlived(self)) {
            co_return;
        }
        // A player handed over and since replaced by a newer start was released
        // on purpose; its pending play failing is no failure of this section.
        const bool handedOver = player == nullptr;
        if (handedOver && (started.isNull() || started != m_videoController.get())) {
            co_return;
        }
        const QString why = *stalled ? QStringLiteral("no se abrió en %1 s")
                                           .arg(std::chrono::seconds(kVideoOpeningLimit).count())
                                     : QString::fromUtf8(error.what());
        DiagnosticLog::instance().report(
            lcVideo(), QStringLiteral("no se pudo reproducir %1: %2").arg(value, why));
        m_startingPlayers.removeAll(started);
        failVideoStart();
    }
}

bool SectionCycle::outlived(const QPointer<SectionCycle>& self) {
    return self.isNull() || self->m_disposed;
}

// The previous player goes first, so that its picture stays on show until the
// new player is ready; then the new one becomes current in one change.
void SectionCycle::handOver(VideoPlayerPtr player) {
    m_startingPlayers.removeAll(player.get());
    if (m_videoController) {
        m_videoController->detachListener(this);
        disconnect(m_videoController.get(), &VideoPlayer::stateChanged, this,
                   &SectionCycle::describeVideo);
        m_videoController.reset();
    }
    m_videoController = std::move(player);
    m_videoFailed = false;
    connect(m_videoController.get(), &VideoPlayer::stateChanged, this,
            &SectionCycle::describeVideo);
    Q_EMIT cycleChanged();
    describeVideo();
    requestBuild();
    m_videoController->attachListener(this, [this] { checkVideoEnd(); });
}

// The icon shows at once; the cycle moves on after a pause, even when the
// element has changed in the meantime. The call is not cancelled, but it ends
// with the section.
void SectionCycle::failVideoStart() {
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

void SectionCycle::checkVideoEnd() {
    if (!m_videoController) {
        return;
    }
    if (m_videoController->isInitialized() &&
        m_videoController->position() >= m_videoController->duration()) {
        m_videoController->detachListener(this);
        nextElement();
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
    const auto starting = std::exchange(m_startingPlayers, {});
    for (const QPointer<VideoPlayer>& player : starting) {
        if (player) {
            player->release();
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

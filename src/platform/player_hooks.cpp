/*
 * Keeps one set of hooks for the process, which code reads through current() and an InstalledHooks
 * changes from its construction to its destruction. Hooks left empty in its argument stay as they
 * were. Guards for different hooks may overlap in any order, but guards for the same hook must go
 * in reverse order, since each puts back the value it found.
 */
#include "platform/player_hooks.h"

#include <utility>

namespace pantalla {

namespace {

PlayerHooks& installed() {
    static PlayerHooks hooks;
    return hooks;
}

}  // namespace

const PlayerHooks& PlayerHooks::current() {
    return installed();
}

PlayerHooks PlayerHooks::timersFrom(Scheduler& scheduler) {
    PlayerHooks hooks;
    hooks.scheduler = &scheduler;
    return hooks;
}

PlayerHooks PlayerHooks::timeFrom(WallClock::Source wallClock) {
    PlayerHooks hooks;
    hooks.wallClock = std::move(wallClock);
    return hooks;
}

PlayerHooks PlayerHooks::videoPlayersFrom(VideoPlayer::Factory videoPlayers) {
    PlayerHooks hooks;
    hooks.videoPlayers = std::move(videoPlayers);
    return hooks;
}

// The flags are read before the body moves from `hooks`, because a moved-from function no longer
// tells whether it was given.
InstalledHooks::InstalledHooks(PlayerHooks hooks)
    : m_schedulerGiven(hooks.scheduler != nullptr),
      m_wallClockGiven(bool(hooks.wallClock)),
      m_videoPlayersGiven(bool(hooks.videoPlayers)) {
    PlayerHooks& now = installed();
    if (m_schedulerGiven) {
        m_replaced.scheduler = std::exchange(now.scheduler, hooks.scheduler);
    }
    if (m_wallClockGiven) {
        m_replaced.wallClock = std::exchange(now.wallClock, std::move(hooks.wallClock));
    }
    if (m_videoPlayersGiven) {
        m_replaced.videoPlayers = std::exchange(now.videoPlayers, std::move(hooks.videoPlayers));
    }
}

InstalledHooks::~InstalledHooks() {
    PlayerHooks& now = installed();
    if (m_schedulerGiven) {
        now.scheduler = m_replaced.scheduler;
    }
    if (m_wallClockGiven) {
        now.wallClock = std::move(m_replaced.wallClock);
    }
    if (m_videoPlayersGiven) {
        now.videoPlayers = std::move(m_replaced.videoPlayers);
    }
}

}  // namespace pantalla

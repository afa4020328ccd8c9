#pragma once

#include "platform/scheduler.h"
#include "platform/video_player.h"
#include "platform/wall_clock.h"

namespace pantalla {

// What the objects made by the QML engine take from the process rather than
// from whoever made them: where timers come from, where the local time is
// read, and how video players are made. Empty hooks are the real ones (Qt
// timers, the system clock, QtMultimedia), which the player runs on;
// pantalla-render and the tests install their own (virtual time, players on
// that time) for as long as an `InstalledHooks` lives.
struct PlayerHooks {
    Scheduler* scheduler = nullptr;     // none: Qt timers on the event loop
    WallClock::Source wallClock;        // empty: the system clock
    VideoPlayer::Factory videoPlayers;  // empty: QtMultimedia players

    // The hooks installed now.
    [[nodiscard]] static const PlayerHooks& current();

    // Hooks that give one hook only, to install on its own.
    [[nodiscard]] static PlayerHooks timersFrom(Scheduler& scheduler);
    [[nodiscard]] static PlayerHooks timeFrom(WallClock::Source wallClock);
    [[nodiscard]] static PlayerHooks videoPlayersFrom(VideoPlayer::Factory videoPlayers);
};

// Installs the hooks that `hooks` gives (those not empty) for as long as it
// lives, then puts back what they replaced and leaves the others alone, so
// virtual time and fake players installed apart may go in any order.
class InstalledHooks {
public:
    explicit InstalledHooks(PlayerHooks hooks);
    ~InstalledHooks();
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;

private:
    PlayerHooks m_replaced;  // what was installed before, for each hook given
    bool m_schedulerGiven;
    bool m_wallClockGiven;
    bool m_videoPlayersGiven;
};

}  // namespace pantalla

#pragma once

#include "models/display.h"
#include "platform/manual_scheduler.h"
#include "platform/player_hooks.h"
#include "providers/display_provider.h"
#include "services/media_store.h"
#include "services/network_client.h"
#include "virtual_time_video_player.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

namespace pantalla::render {

// The player's canvas for one display, in an offscreen window of its own, on
// virtual time: the same holder, canvas, section players and turn of the
// screen as the player, with the clock reading `clockAtStart` at second 0 and
// the videos played through the video backend on the same clock. Time only
// moves forward. While it lives its hooks are the process's: scheduler, wall
// clock and maker of video players.
class PreviewScreen {
public:
    // Media without a cached copy is read from `mediaBase` (a folder's file:
    // address or the media store's), as the screen reads it from its store.
    PreviewScreen(QSize size, QUrl mediaBase, QDateTime clockAtStart);
    ~PreviewScreen();
    PreviewScreen(const PreviewScreen&) = delete;
    PreviewScreen& operator=(const PreviewScreen&) = delete;

    // Builds the window and puts `display` on show at second 0; false (with a
    // reason in `failures`) when the window cannot be built.
    [[nodiscard]] bool show(std::shared_ptr<Display> display);
    // Plays on to `moment` after the start, each timer at its own time.
    void advanceTo(std::chrono::milliseconds moment);
    // What the screen shows now, once its pictures are decoded and each video
    // shows the picture of this moment.
    [[nodiscard]] QImage frame();

    // What could not be drawn as the screen would draw it.
    [[nodiscard]] const QStringList& failures() const { return m_failures; }

private:
    // Serves events until nothing started at this moment waits for the backend.
    void settleMoment();
    [[nodiscard]] bool videosBusy();
    [[nodiscard]] bool picturesLoading() const;
    // Serves events until `done` holds or `budget` of real time has passed.
    template <typename Done>
    bool serveUntil(Done done, std::chrono::milliseconds budget);
    void giveUpWaitingVideos();

    QSize m_size;
    ManualScheduler m_time;
    QDateTime m_clockAtStart;
    InstalledHooks m_hooks;
    NetworkClient m_network;
    MediaStore m_media;
    DisplayProvider m_holder{nullptr, &m_media};
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::vector<QPointer<VirtualTimeVideoPlayer>> m_players;
    QStringList m_failures;
};

}  // namespace pantalla::render

#pragma once

#include "app/player_figures.h"
#include "platform/scheduler.h"
#include "providers/display_provider.h"
#include "screens/home_screen.h"
#include "services/media_store.h"
#include "services/replaced_file.h"
#include "widgets/play_report.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

namespace pantalla {

// Gathers the operator's figures from the home screen, the display holder,
// the media store and the sections' turns, and keeps them in the status file
// (rewritten at most once a second after a change, and every 15 seconds) and
// the metrics file (every 15 seconds), each replaced whole off the GUI thread.
class StatusReport : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kStatusDelay{1};
    static constexpr std::chrono::seconds kEvery{15};

    struct Files {
        QString status;   // none: no status file
        QString metrics;  // none: no metrics file
    };

    // `figures` gives what does not change while the player runs (renderer,
    // version, start, process).
    StatusReport(HomeScreen& home, DisplayProvider& holder, MediaStore& media, PlayReport& plays,
                 const Files& files, PlayerFigures figures, QObject* parent = nullptr);

    [[nodiscard]] const PlayerFigures& figures() const { return m_figures; }

    // Writes both files at once, on the GUI thread, as a player that stops
    // says so: the screen stopped, up 0. For the end of the program.
    void stop();

private:
    void readScreen();
    void onLoadSucceeded(const QString& documentHash);
    void onLoadFailed(const QString& reason);
    void onTurnEnded(const ShownTurn& turn);
    QCoro::Task<void> onMediaDownloaded(QString path);
    QCoro::Task<void> measureCache();
    // A change: the status is written within a second.
    void statusChanged();
    void writeStatus();
    void writeEvery();

    QPointer<HomeScreen> m_home;
    QPointer<DisplayProvider> m_holder;
    QPointer<MediaStore> m_media;
    PlayerFigures m_figures;
    std::unique_ptr<ReplacedFile> m_statusFile;
    std::unique_ptr<ReplacedFile> m_metricsFile;
    TimerHandle m_statusDelay;
    TimerHandle m_every;
    bool m_measuring = false;
};

}  // namespace pantalla

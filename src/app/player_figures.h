#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pantalla {

// What the screen shows, as the operator's tools name it.
enum class ScreenState { Pairing, Loading, Error, Playing, Stopped };

// Everything the player tells its operator: what the screen shows, how its
// loads went, its cache and what it is, and the counts since it started. The
// status file and the metrics are two forms of it.
struct PlayerFigures {
    ScreenState state = ScreenState::Loading;
    QString displayId;
    QString pairingAddress;  // while pairing
    QString errorReason;     // the failure of the latest load, while it stands

    std::optional<QDateTime> lastLoadAt;  // the last load that put a display on show
    QString documentHash;                 // of that load's document (SHA-256, hexadecimal)
    std::optional<QDateTime> lastFailureAt;
    QString lastFailureReason;

    qint64 cachedFiles = 0;
    qint64 cachedBytes = 0;

    QString renderer;
    QString version;
    QDateTime startedAt;
    qint64 processId = 0;
    QDateTime updatedAt;  // when these figures were written

    qint64 loads = 0;
    qint64 loadFailures = 0;
    qint64 mediaDownloads = 0;
    qint64 mediaDownloadBytes = 0;
    qint64 videoFailures = 0;
    qint64 elementsShown = 0;
};

// "pairing", "loading", "error", "playing" or "stopped".
[[nodiscard]] QString stateName(ScreenState state);
[[nodiscard]] std::optional<ScreenState> stateFromName(const QString& name);

}  // namespace pantalla

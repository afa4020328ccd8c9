#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QThreadPool;

namespace pantalla {

// The copy of the last display document that loaded with every medium cached,
// kept so that a screen which starts while the service is away still has
// something to show. One file holds the document and the identifier it is for.
namespace KeptDisplay {

// Where the copy lives: beside the media cache ($XDG_CACHE_HOME/pantalla/last-display.json).
[[nodiscard]] QString defaultPath();

// Writes the copy through a temporary file renamed onto `path`, on the disk
// worker's `lane`; throws when it could not be written (the old copy then stays).
[[nodiscard]] QCoro::Task<void> keep(QThreadPool& lane, QString path, QString displayId,
                                     nlohmann::json document);

// The document kept at `path` for `displayId`; none when there is no copy, it
// is unreadable or it belongs to another identifier. Reads the disk: for the
// disk worker.
[[nodiscard]] std::optional<nlohmann::json> read(const QString& path, const QString& displayId);

}  // namespace KeptDisplay

}  // namespace pantalla

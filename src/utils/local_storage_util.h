#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pantalla {

// The preference store could not be opened or written, or holds something other
// than text where the display identifier belongs.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Remembers this computer's display identifier across restarts, in the user's
// preference file (QSettings, INI; on Linux under XDG_CONFIG_HOME). The file is
// opened once per process; later calls work on the copy held in memory.
class LocalStorageUtil {
public:
    static constexpr auto kDisplayIdKey = "display_id";

    // The stored identifier, or none when nothing was ever stored.
    // Throws StoreError when the store cannot be opened or the value is not text.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> getDisplayId();

    // Keeps `displayId` in memory at once, then writes it to the file.
    // Throws StoreError, with the folder and the reason, when the store cannot
    // be opened or the write fails; a failed write leaves the value in memory,
    // and a later call writes it again.
    static QCoro::Task<void> saveDisplayId(QString displayId);

    // Closes the open store; the next call opens `iniPath`, or the user's own
    // file when `iniPath` is empty (tests).
    static void relocate(const QString& iniPath);
};

}  // namespace pantalla

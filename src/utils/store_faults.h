#pragma once

#include <QSettings>
#include <QString>

namespace pantalla {

// Why the preference file at `path` could not be read (`status` as QSettings
// reported it), in words for whoever repairs the folder.
[[nodiscard]] QString whyUnreadable(const QString& path, QSettings::Status status);

// Why the preference file at `path` could not be written: what stands in the
// way, or what the system answers to a trial write in its folder.
[[nodiscard]] QString whyUnwritable(const QString& path);

}  // namespace pantalla

#pragma once

#include <QString>

namespace pantalla {

// Where the per-user state kept across restarts lives: $XDG_STATE_HOME
// (~/.local/state) on Linux, the local application data on Windows.
[[nodiscard]] QString userStateFolder();

// The per-user folder for what lasts only while the user is logged in
// ($XDG_RUNTIME_DIR); empty when the system offers none.
[[nodiscard]] QString userRuntimeFolder();

// Makes `path` a folder only this user can enter (mode 0700 on Linux),
// refusing one that is not a plain folder of this user's (a link, another
// owner's). Answers the failure, empty when the folder is fit.
[[nodiscard]] QString makePrivateFolder(const QString& path);

}  // namespace pantalla

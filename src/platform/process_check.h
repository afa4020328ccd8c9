#pragma once

#include <QtGlobal>

namespace pantalla {

// Whether a process with id `processId` runs on this machine now.
[[nodiscard]] bool processRuns(qint64 processId);

}  // namespace pantalla

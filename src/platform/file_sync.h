#pragma once

class QFile;

namespace pantalla {

// Flushes `file` and has the system put its data on the disk (fdatasync), so a
// power cut loses none of it; false when either fails. For a worker thread.
[[nodiscard]] bool syncToDisk(QFile& file);

}  // namespace pantalla

#include "platform/file_sync.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace pantalla {

bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return file.flush();  // an unbuffered handle's writes are the system's at once
#else
    return file.flush() && ::fdatasync(file.handle()) == 0;
#endif
}

}  // namespace pantalla

#include "platform/process_check.h"

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <cerrno>
#include <csignal>
#endif

namespace pantalla {

bool processRuns(qint64 processId) {
    if (processId <= 0) {
        return false;
    }
#ifdef Q_OS_WIN
    return true;  // no cheap look without the Windows API here; the status's age tells
#else
    // Signal 0 is only a look; a process of another user answers EPERM.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace pantalla

/*
 * Finds the user's state and runtime folders and makes a folder private. Failures come back as
 * Spanish text to show, and an empty text means success.
 */
#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace pantalla {

QString userStateFolder() {
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative value, such as "state", is ignored in favour of the default.
    return QDir::isAbsolutePath(configured) ? configured
                                            : QDir::homePath() + QStringLiteral("/.local/state");
#endif
}

QString userRuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString makePrivateFolder(const QString& path) {
#ifdef Q_OS_WIN
    // Per-user folders on Windows are the user's own by their access lists.
    return QDir().mkpath(path) ? QString() : QStringLiteral("no se pudo crear %1").arg(path);
#else
    const QByteArray local = QFile::encodeName(path);
    // Creates the last folder only, so its parent must exist. A path already there passes on to
    // the checks below.
    if (::mkdir(local.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return QStringLiteral("no se pudo crear %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status {};
    // lstat() looks at a link itself rather than its target, so a link to a folder is refused.
    if (::lstat(local.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return QStringLiteral("%1 no es una carpeta de este usuario").arg(path);
    }
    // An existing folder with mode 0755 is narrowed to 0700; one already at 0700 is left alone.
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(local.constData(), S_IRWXU) != 0) {
        return QStringLiteral("no se pudo cerrar %1 a otros usuarios: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
#endif
}

}  // namespace pantalla

#include "utils/store_faults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

// A file on the way to `path`: the nearest part of it that exists, when that
// is not a folder.
QString fileInTheWay(const QFileInfo& file) {
    QFileInfo existing(file.absolutePath());
    while (!existing.exists() && !existing.isRoot()) {
        existing = QFileInfo(existing.absolutePath());
    }
    return existing.exists() && !existing.isDir() ? existing.absoluteFilePath() : QString();
}

// What the system answers to a few bytes written beside the file, or an empty
// text when it takes them. Unbuffered, so that a refused write says why.
QString trialWriteFault(const QString& folder) {
    QTemporaryFile trial(folder + u"/.pantalla-XXXXXX"_s);
    if (!trial.open()) {
        return u"la carpeta no admite archivos nuevos ("_s + trial.errorString() + u')';
    }
    QFile direct(trial.fileName());
    if (!direct.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return u"la carpeta no admite escritura ("_s + direct.errorString() + u')';
    }
    const QByteArray bytes(4096, '\0');
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = direct.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            return u"no se pudo escribir en la carpeta ("_s + direct.errorString() + u')';
        }
        done += written;
    }
    return {};
}

}  // namespace

QString whyUnreadable(const QString& path, QSettings::Status status) {
    if (QFileInfo(path).isDir()) {
        return u"«%1» es una carpeta y no un archivo"_s.arg(path);
    }
    if (status == QSettings::FormatError) {
        return u"su contenido no es un archivo de preferencias"_s;
    }
    QFile file(path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        return u"no se pudo leer ("_s + file.errorString() + u')';
    }
    return u"el sistema no dejó abrirlo"_s;
}

QString whyUnwritable(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir()) {
        return u"«%1» es una carpeta y no un archivo"_s.arg(file.absoluteFilePath());
    }
    if (const QString blocker = fileInTheWay(file); !blocker.isEmpty()) {
        return u"«%1» es un archivo y no una carpeta"_s.arg(blocker);
    }
    if (!QFileInfo(file.absolutePath()).isDir()) {
        return u"no se pudo crear la carpeta"_s;
    }
    if (QString fault = trialWriteFault(file.absolutePath()); !fault.isEmpty()) {
        return fault;
    }
    if (file.exists() && !file.isWritable()) {
        return u"el archivo no admite escritura"_s;
    }
    return u"el sistema no aceptó la escritura"_s;
}

}  // namespace pantalla

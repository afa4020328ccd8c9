#include "services/media_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace pantalla::MediaCache {

namespace {

constexpr qsizetype kHashLength = 12;  // hex digits
// The validators live in a folder of their own, so that no media name can
// take the name of another file's validators.
constexpr auto kValidatorsFolder = ".validators";

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") &&
           !name.contains(u'\\') && !name.contains(u':') && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

QString validatorsPathOf(const QString& path) {
    const QFileInfo file(path);
    return file.path() + u'/' + QLatin1StringView(kValidatorsFolder) + u'/' + file.fileName();
}

}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/pantalla/media");
}

QString directory() {
    QString path = folder();
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("no se puede crear la carpeta de la caché: " + path.toStdString());
    }
    return path;
}

std::optional<QString> fileNameFor(const QString& url) {
    const QString lastSegment = url.mid(url.lastIndexOf(u'/') + 1);
    if (!isPlainFileName(lastSegment)) {
        return std::nullopt;
    }
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(kHashLength)) + u'-' + lastSegment;
}

std::optional<QString> pathFor(const QString& url) {
    const auto fileName = fileNameFor(url);
    if (!fileName) {
        return std::nullopt;
    }
    return folder() + u'/' + *fileName;
}

// Three lines: the ETag and Last-Modified, each as the server sent it, then
// the size of the copy they came with. A copy of another size (cut short on a
// failing disk, say) is not the one they describe: it gets none, so the next
// check downloads it whole. Older files of two lines have no size to compare.
CacheValidators validatorsOf(const QString& path) {
    QFile file(validatorsPathOf(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2) {
        return {};
    }
    const QByteArray size = lines.value(2);
    if (!size.isEmpty() && size != QByteArray::number(QFileInfo(path).size())) {
        return {};
    }
    return {lines.at(0), lines.at(1)};
}

void keepValidators(const QString& path, const CacheValidators& validators) {
    const QString target = validatorsPathOf(path);
    if (validators.isEmpty()) {
        QFile::remove(target);
        return;
    }
    QDir().mkpath(QFileInfo(target).path());
    // Written beside and renamed, so a cut write never pairs a file with
    // validators that are not its own.
    const QString written = target + QStringLiteral(".new");
    QFile file(written);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(validators.etag + '\n' + validators.lastModified + '\n' +
                   QByteArray::number(QFileInfo(path).size()) + '\n') < 0) {
        QFile::remove(written);
        return;
    }
    file.close();
    QFile::remove(target);
    QFile::rename(written, target);
}

bool remove(const QString& path) {
    QFile::remove(validatorsPathOf(path));
    return QFile::remove(path);
}

void markUsed(const QString& path, const QDateTime& when) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

bool lookUp(const QString& path, const QDateTime& now) {
    const QFileInfo file(path);
    if (!file.isFile()) {
        return false;
    }
    if (file.lastModified().secsTo(now) >= kUseRecordSeconds) {
        markUsed(path, now);
    }
    return true;
}

}  // namespace pantalla::MediaCache

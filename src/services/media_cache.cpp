#include "services/media_cache.h"

#include <QCryptographicHash>
#include <QDir>

#include <stdexcept>

namespace pantalla::MediaCache {

namespace {

constexpr auto kFolderName = "pantalla-media";
constexpr qsizetype kHashLength = 12;  // hex digits

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") &&
           !name.contains(u'\\') && !name.contains(u':') && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

}  // namespace

QString directory() {
    QString path = QDir::tempPath() + u'/' + QLatin1StringView(kFolderName);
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

}  // namespace pantalla::MediaCache

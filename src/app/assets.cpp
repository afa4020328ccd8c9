/*
 * Resolves asset names to local file URLs and registers the bundled fonts, both through one
 * directory lookup made afresh on each call. A directory set by hand wins over the two compiled-in
 * locations and affects only the lookups that follow.
 */
#include "app/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

QString& chosenDirectory() {
    static QString directory;
    return directory;
}

}  // namespace

QString Assets::directory() {
    if (!chosenDirectory().isEmpty()) {
        return chosenDirectory();
    }
    const QString beside =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QString::fromUtf8(PANTALLA_ASSETS_FROM_BINARY)));
    const QString source = QString::fromUtf8(PANTALLA_SOURCE_ASSETS_DIR);
    // The folder beside the binary is also the answer when neither exists, so the returned path
    // may lead nowhere.
    return QDir(beside).exists() || !QDir(source).exists() ? beside : source;
}

void Assets::setDirectory(const QString& directory) {
    chosenDirectory() = directory;
}

QUrl Assets::url(const QString& name) {
    return QUrl::fromLocalFile(QDir(directory()).filePath(name));
}

QStringList Assets::loadFonts() {
    const QDir fonts(QDir(directory()).filePath(u"fonts"_s));
    QStringList families;
    for (const QString& file : fonts.entryList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        // A file that Qt cannot load gives -1; it is skipped and the others still load.
        if (id >= 0) {
            families.append(QFontDatabase::applicationFontFamilies(id));
        }
    }
    return families;
}

}  // namespace pantalla

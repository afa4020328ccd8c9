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
    const QDir executable(QCoreApplication::applicationDirPath());
    const QString beside = executable.filePath(u"assets"_s);
    const QString installed = executable.filePath(u"../share/pantalla/assets"_s);
    return QDir(beside).exists() || !QDir(installed).exists() ? beside : QDir::cleanPath(installed);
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
        if (id >= 0) {
            families.append(QFontDatabase::applicationFontFamilies(id));
        }
    }
    return families;
}

}  // namespace pantalla

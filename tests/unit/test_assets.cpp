#include "app/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace Qt::StringLiterals;

class AssetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Assets::setDirectory({}); }

    // Beside the executable, where the build tree links the source folder.
    void besideTheExecutable() {
        QCOMPARE(Assets::directory(), QCoreApplication::applicationDirPath() + u"/assets"_s);
        QCOMPARE(Assets::errorSplash(), QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + u"/assets/torvaned.png"_s));
        QCOMPARE(Assets::pairingBackground().fileName(), u"initial.jpeg"_s);
        QCOMPARE(Assets::qrCentre().fileName(), u"centro6.png"_s);
    }

    // Font files in "fonts/" become families the views can name; other files
    // there and a missing folder bring none.
    void loadsTheFontsFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Assets::setDirectory(dir.path());
        QCOMPARE(Assets::loadFonts(), QStringList());

        QVERIFY(QDir(dir.path()).mkpath(u"fonts"_s));
        const QString source = u"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"_s;  // fonts-dejavu-core
        QVERIFY2(QFile::copy(source, dir.filePath(u"fonts/Brand.TTF"_s)), qPrintable(source));
        QFile notes(dir.filePath(u"fonts/LEEME.txt"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a font");
        notes.close();
        QCOMPARE(Assets::loadFonts(), QStringList({u"DejaVu Sans Mono"_s}));
        QVERIFY(QFontDatabase::families().contains(u"DejaVu Sans Mono"_s));
    }
};

QTEST_MAIN(AssetsTest)
#include "test_assets.moc"

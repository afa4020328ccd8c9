// The player's pictures reach the place beside the executables where the player
// looks for them, and each is what its screen expects; font files there are
// loaded for the views.

#include "app/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace Qt::StringLiterals;

class AssetsTest : public QObject {
    Q_OBJECT

    [[nodiscard]] static QDir builtAssets() {
        return QDir(QCoreApplication::applicationDirPath() + u"/"_s +
                    QString::fromUtf8(PANTALLA_ASSETS_FROM_BINARY));
    }

private Q_SLOTS:
    void cleanup() { Assets::setDirectory({}); }

    void picturesBesideTheExecutables_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transparency");
        QTest::newRow("pairing background")
            << u"initial.jpeg"_s << QByteArray("jpeg") << QSize(1920, 1080) << false;
        QTest::newRow("error splash")
            << u"torvaned.png"_s << QByteArray("png") << QSize(1920, 1080) << false;
        QTest::newRow("QR centre")
            << u"centro6.png"_s << QByteArray("png") << QSize(100, 100) << true;
    }

    void picturesBesideTheExecutables() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, transparency);
        QImageReader reader(builtAssets().filePath(name));
        QCOMPARE(reader.format(), format);
        const QImage picture = reader.read();
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.hasAlphaChannel(), transparency);
        if (transparency) {  // a mark with clear corners, solid in the middle
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(picture.pixel(50, 50)), 255);
        }
    }

    // The views load the pictures from that same place.
    void viewsLookThere() {
        const QString directory = QDir::cleanPath(builtAssets().path());
        QCOMPARE(Assets::directory(), directory);
        QCOMPARE(Assets::errorSplash(), QUrl::fromLocalFile(directory + u"/torvaned.png"_s));
        QCOMPARE(Assets::pairingBackground(), QUrl::fromLocalFile(directory + u"/initial.jpeg"_s));
        QCOMPARE(Assets::qrCentre(), QUrl::fromLocalFile(directory + u"/centro6.png"_s));
    }

    // Font files in "fonts/" become families the views can name; other files
    // there and a missing folder bring none.
    void loadsTheFontsFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Assets::setDirectory(dir.path());
        QCOMPARE(Assets::loadFonts(), QStringList());

        QVERIFY(QDir(dir.path()).mkpath(u"fonts"_s));
        const QString source =
            u"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"_s;  // fonts-dejavu-core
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

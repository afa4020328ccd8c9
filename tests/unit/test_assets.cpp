// The player's pictures reach the place beside the executables where the player
// looks for them, and each is what its screen expects.

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QTest>

using namespace Qt::StringLiterals;

class AssetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void picturesBesideTheExecutables_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transparency");
        QTest::newRow("pairing background") << u"initial.jpeg"_s << QByteArray("jpeg") << QSize(1920, 1080) << false;
        QTest::newRow("error splash") << u"torvaned.png"_s << QByteArray("png") << QSize(1920, 1080) << false;
        QTest::newRow("QR centre") << u"centro6.png"_s << QByteArray("png") << QSize(100, 100) << true;
    }

    void picturesBesideTheExecutables() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, transparency);
        const QDir assets(QCoreApplication::applicationDirPath() + u"/"_s + QString::fromUtf8(PANTALLA_ASSETS_FROM_BINARY));
        QImageReader reader(assets.filePath(name));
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
};

QTEST_GUILESS_MAIN(AssetsTest)
#include "test_assets.moc"

#include "app/assets.h"
#include "screens/qr_code_item.h"
#include "support/qr_reader.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"

#include <QBuffer>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

// Pictures decode on a worker and llvmpipe draws on the CPU: on a busy
// two-core machine a first frame with everything in it can take seconds.
constexpr int kDrawnTimeoutMs = 20000;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const QColor kTop(200, 0, 0);
const QColor kBody(0, 90, 40);
const QColor kLeft(255, 0, 0);
const QColor kRight(0, 0, 255);
const QColor kCentre(250, 200, 0);

QImage solid(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pictures whose drawing shows how they were scaled: the background has a thin
// band at its top, the splash a left and a right half.
void writePictures(const QString& directory) {
    QImage background = solid({100, 100}, kBody);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
            background.setPixelColor(x, y, kTop);
        }
    }
    QVERIFY(background.save(directory + u"/initial.jpeg"_s,
                            "PNG"));  // the name, not the format, is fixed
    QImage splash = solid({4, 2}, kLeft);
    for (int y = 0; y < 2; ++y) {
        splash.setPixelColor(2, y, kRight);
        splash.setPixelColor(3, y, kRight);
    }
    QVERIFY(splash.save(directory + u"/torvaned.png"_s));
    QVERIFY(solid({20, 20}, kCentre).save(directory + u"/centro6.png"_s));
}

QByteArray windowWith(const QByteArray& view) {
    return "import QtQuick\nimport Pantalla\nWindow { width: 640; height: 480; visible: true; "
           "color: \"white\"\n" +
           view + " }\n";
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class HomeViewsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_assets;
    QTemporaryDir m_work;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    void show(const QByteArray& view) {
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);  // where the module's own views are
        QQmlComponent component(m_engine.get());
        component.setData(windowWith(view), QUrl());
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(drawsWithRendererUnderTest(m_window.get()));
    }

    template <typename T = QQuickItem>
    T* item(const QString& name) {
        return m_window->findChild<T*>(name);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_assets.isValid() && m_work.isValid());
        writePictures(m_assets.path());
        Assets::setDirectory(m_assets.path());
    }

    void cleanup() {
        m_window.reset();
        m_engine.reset();
        Assets::setDirectory(m_assets.path());
    }

    void cleanupTestCase() { Assets::setDirectory({}); }

    // Black everywhere but for the spinning indicator, whose drawing is centred.
    void loadingViewIsBlackWithTheIndicatorInTheMiddle() {
        show("LoadingView { anchors.fill: parent }");
        QImage frame;
        QPoint sum;
        int lit = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                frame = m_window->grabWindow();
                sum = {};
                lit = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        if (frame.pixelColor(x, y) != QColor(Qt::black)) {
                            sum += QPoint(x, y);
                            ++lit;
                        }
                    }
                }
                return lit > 50;
            },
            kDrawnTimeoutMs));
        const QPointF middle(qreal(sum.x()) / lit, qreal(sum.y()) / lit);
        QVERIFY2(
            std::abs(middle.x() - kWidth / 2.0) < 4 && std::abs(middle.y() - kHeight / 2.0) < 4,
            qPrintable(u"drawn around %1,%2"_s.arg(middle.x()).arg(middle.y())));
        auto* indicator = item(u"loadingIndicator"_s);
        QVERIFY(indicator);
        QVERIFY(indicator->property("running").toBool());
        const QRectF box = indicator->mapRectToScene(indicator->boundingRect());
        QVERIFY(box.width() < kWidth / 2.0);
        QCOMPARE(box.center(), QPointF(kWidth / 2.0, kHeight / 2.0));
    }

    // Stretched: each half of the picture fills its half of the screen from the
    // top edge to the bottom edge, so the aspect ratio is not kept.
    void errorSplashStretchesThePicture() {
        show("ErrorSplash { anchors.fill: parent }");
        QImage frame;
        QVERIFY(QTest::qWaitFor(
            [&] {
                frame = m_window->grabWindow();
                return near(frame.pixelColor(2, 2), kLeft);
            },
            kDrawnTimeoutMs));
        QVERIFY(near(frame.pixelColor(2, kHeight - 3), kLeft));
        QVERIFY(near(frame.pixelColor(kWidth / 4, kHeight / 2), kLeft));
        QVERIFY(near(frame.pixelColor(kWidth - 3, 2), kRight));
        QVERIFY(near(frame.pixelColor(kWidth - 3, kHeight - 3), kRight));
    }

    void errorSplashWithoutItsPictureIsBlack() {
        Assets::setDirectory(m_work.filePath(u"nothing-here"_s));
        show("ErrorSplash { anchors.fill: parent }");
        QCOMPARE(m_window->grabWindow().pixelColor(kWidth / 2, kHeight / 2), QColor(Qt::black));
    }

    // The background covers: scaled by width (6.4) to 640 x 640 and centred, so
    // its thin top band is cropped away and no edge of the window stays bare.
    // Over it, centred, the column: a 50 gap, the code, the brand, a 10 gap, the credit.
    void pairingViewLaysOutTheColumnOverTheCoveringPicture() {
        const QString address =
            u"https://pantalla.example/device/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/new"_s;
        show("PairingView { anchors.fill: parent; address: \"" + address.toUtf8() + "\" }");
        auto* qr = item<QrCodeItem>(u"qrCode"_s);
        QVERIFY(qr);
        QTRY_VERIFY(qr->isVisible());
        auto* column = item(u"pairingColumn"_s);
        auto* brand = item(u"brand"_s);
        auto* credit = item(u"credit"_s);
        QVERIFY(column && brand && credit);
        // Measured with each frame: the column moves once the code has its picture.
        QRectF code;
        QRectF brandBox;
        QRectF creditBox;
        QRectF columnBox;
        QImage frame;
        QVERIFY(QTest::qWaitFor(
            [&] {
                frame = m_window->grabWindow();
                code = qr->mapRectToScene(qr->boundingRect());
                brandBox = brand->mapRectToScene(brand->boundingRect());
                creditBox = credit->mapRectToScene(credit->boundingRect());
                columnBox = column->mapRectToScene(column->boundingRect());
                return near(frame.pixelColor(3, 3), kBody) &&
                       near(frame.pixelColor(code.center().toPoint()), kCentre);
            },
            kDrawnTimeoutMs));
        QVERIFY(near(frame.pixelColor(kWidth - 3, kHeight - 3), kBody));

        QCOMPARE(code.size(), QSizeF(220, 220));
        QCOMPARE(code.top() - columnBox.top(), 50.0);
        QCOMPARE(brandBox.top(), code.bottom());
        QCOMPARE(creditBox.top(), brandBox.bottom() + 10);
        QCOMPARE(columnBox.bottom(), creditBox.bottom());
        QCOMPARE(columnBox.center(), QPointF(kWidth / 2.0, kHeight / 2.0));
        for (const QRectF& box : {code, brandBox, creditBox}) {
            QVERIFY(std::abs(box.center().x() - kWidth / 2.0) <= 0.5);  // whole pixels
        }
        QCOMPARE(brand->property("text").toString(), u"QUENTO"_s);
        QCOMPARE(credit->property("text").toString(), u"by Malvo"_s);
        QCOMPARE(brand->property("font").value<QFont>().pixelSize(), 70);
        QCOMPARE(brand->property("font").value<QFont>().letterSpacing(), -4.0);
        QCOMPARE(credit->property("font").value<QFont>().pixelSize(), 12);

        // The centre picture sits 50 x 50 in the middle of the code.
        QVERIFY(near(frame.pixelColor(code.center().toPoint() + QPoint(23, 23)), kCentre));
        QVERIFY(!near(frame.pixelColor(code.center().toPoint() + QPoint(27, 0)), kCentre));
        // The brand is drawn in white on the picture.
        int white = 0;
        for (int y = int(brandBox.top()); y < int(brandBox.bottom()); ++y) {
            for (int x = int(brandBox.left()); x < int(brandBox.right()); ++x) {
                white += frame.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
            }
        }
        QVERIFY2(white > 500, qPrintable(QString::number(white)));

        // The code on screen reads back as the address.
        QCOMPARE(readQrCodes(frame.copy(code.toRect().adjusted(-20, -20, 20, 20))),
                 address.toUtf8());
    }

    // Until the centre picture has arrived the column has neither the code nor
    // room for it. The picture comes through a pipe, so it arrives when the
    // test writes it.
    void codeWaitsForItsCentrePicture() {
        const QString pictures = m_work.filePath(u"slow-centre"_s);
        QVERIFY(QDir().mkpath(pictures));
        const QString centre = pictures + u"/centro6.png"_s;
        QVERIFY(::mkfifo(QFile::encodeName(centre).constData(), 0600) == 0);
        Assets::setDirectory(pictures);
        show(
            "PairingView { anchors.fill: parent; address: \"https://pantalla.example/device//new\" "
            "}");
        auto* qr = item<QrCodeItem>(u"qrCode"_s);
        auto* column = item(u"pairingColumn"_s);
        auto* brand = item(u"brand"_s);
        QVERIFY(qr && column && brand);
        QVERIFY(!qr->isVisible());
        QCOMPARE(brand->y(), 50.0);
        const qreal without = column->height();

        QBuffer png;
        QVERIFY(png.open(QIODevice::WriteOnly));
        QVERIFY(solid({20, 20}, kCentre).save(&png, "PNG"));
        // The picture loader opens the other end; a loader that never does fails
        // the test after a while instead of hanging it.
        int pipe = -1;
        const auto openedByTheLoader = [&pipe, &centre] {
            if (pipe < 0) {
                pipe = ::open(QFile::encodeName(centre).constData(), O_WRONLY | O_NONBLOCK);
            }
            return pipe >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(openedByTheLoader(), 10000);
        QCOMPARE(::write(pipe, png.data().constData(), png.data().size()), png.data().size());
        ::close(pipe);
        QTRY_VERIFY(qr->isVisible());
        // The column places its children again at its next polish.
        QTRY_COMPARE(brand->y(), 50.0 + 220.0);
        QCOMPARE(column->height(), without + 220.0);
    }

    // Without the pictures the view still shows its column on black, with the code.
    void pairingViewWithoutPictures() {
        Assets::setDirectory(m_work.filePath(u"nothing-here"_s));
        show(
            "PairingView { anchors.fill: parent; address: \"https://pantalla.example/device//new\" "
            "}");
        auto* qr = item<QrCodeItem>(u"qrCode"_s);
        QVERIFY(qr);
        QTRY_VERIFY(qr->isVisible());
        const QImage frame = m_window->grabWindow();
        QCOMPARE(frame.pixelColor(3, 3), QColor(Qt::black));
        QCOMPARE(qr->modules(), encodeQrSymbol("https://pantalla.example/device//new").width);
    }
};

QTEST_MAIN(HomeViewsTest)
#include "test_home_views.moc"

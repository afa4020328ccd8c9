#include "platform/qr_code.h"
#include "screens/qr_code_item.h"
#include "support/qr_reader.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// The code alone on black, 20 from the window's edges, as over a dark picture.
const QByteArray kWindow = R"(
import QtQuick
import Pantalla
Window {
    width: 260; height: 260
    visible: true
    color: "black"
    QrCode { objectName: "qr"; x: 20; y: 20 }
}
)";

const QString kPairing =
    u"https://pantalla.example/device/3b241101-e2bb-4255-8caf-4136c566a962/new"_s;

}  // namespace

class QrCodeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QrCodeItem* m_qr = nullptr;

    QImage show(const QString& text) {
        m_qr->setText(text);
        return m_window->grabWindow();
    }

private Q_SLOTS:
    void initTestCase() {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl());
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_qr = m_window->findChild<QrCodeItem*>(u"qr"_s);
        QVERIFY(m_qr);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(drawsWithRendererUnderTest(m_window.get()));
        QCOMPARE(m_qr->size(), QSizeF(220, 220));
    }

    void cleanupTestCase() {
        m_window.reset();
        m_engine.reset();
    }

    void smallestVersionAtLevelM_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("modules");
        // Byte capacities at level M: version 1 holds 14, 2 holds 26, 4 holds 62, 5 holds 84.
        QTest::newRow("14 bytes, version 1") << 14 << 21;
        QTest::newRow("15 bytes, version 2") << 15 << 25;
        QTest::newRow("62 bytes, version 4") << 62 << 33;
        QTest::newRow("63 bytes, version 5") << 63 << 37;
    }

    // The symbol grows only when the text no longer fits; level L or Q would
    // change where these steps fall.
    void smallestVersionAtLevelM() {
        QFETCH(int, bytes);
        QFETCH(int, modules);
        QCOMPARE(encodeQrSymbol(QByteArray(bytes, 'a')).width, modules);
    }

    void readsBack_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("pairing address") << kPairing;
        QTest::newRow("starting address") << u"https://pantalla.example/device//new"_s;
        QTest::newRow("long address")
            << u"https://pantalla.example/device/"_s + QString(200, u'x') + u"/new"_s;
    }

    // A reader decodes exactly the text from the drawn code.
    void readsBack() {
        QFETCH(QString, text);
        QCOMPARE(readQrCodes(show(text)), text.toUtf8());
    }

    // White dark modules that join without seams, a transparent background and
    // margin: the top-left finder pattern's top edge is one white bar, and the
    // 10-unit margin and the light module inside the finder show the black behind.
    void drawnInvertedAndSeamless() {
        const QImage image = show(kPairing);
        const int modules = m_qr->modules();
        QCOMPARE(modules, 37);
        const qreal module = 200.0 / modules;
        const QPoint symbol(20 + 10, 20 + 10);
        const int barY = symbol.y() + qRound(module / 2);
        for (int x = symbol.x() + 1; x < symbol.x() + qFloor(7 * module) - 1; ++x) {
            QCOMPARE(image.pixelColor(x, barY), QColor(Qt::white));
        }
        // Finder pattern: ring (module 0), light ring (module 1), centre (modules 2 to 4).
        const auto at = [&](qreal column, qreal row) {
            return image.pixelColor(symbol + QPoint(qRound(column * module), qRound(row * module)));
        };
        QCOMPARE(at(1.5, 3.5), QColor(Qt::black));
        QCOMPARE(at(3.5, 3.5), QColor(Qt::white));
        QCOMPARE(at(7.5, 7.5), QColor(Qt::black));  // the separator beside the finder
        QCOMPARE(image.pixelColor(symbol - QPoint(5, 5)), QColor(Qt::black));
        QCOMPARE(image.pixelColor(symbol + QPoint(200 + 5, 200 + 5)), QColor(Qt::black));
    }
};

QTEST_MAIN(QrCodeTest)
#include "test_qr_code.moc"

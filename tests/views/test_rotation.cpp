/*
 * Checks that a display's template decides whether its content is drawn upright or three quarter
 * turns clockwise, both in the geometry of the items and in the pixels of a grabbed window. Each
 * test gets a new provider, engine and 1920 x 1080 window, with the wrapper bound to the provider
 * through a required property. A test then hands a display parsed from JSON to the provider and
 * reads the turn count, the child's size or a frame. The red mark in the child's corner shows
 * which way the content lies.
 */
#include "app/rotated_screen_wrapper.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// The child is blue with a red mark in its top left corner, 100 wide and 50 high.
const QByteArray kScreen = R"(
import QtQuick
import Pantalla
Window {
    id: root
    required property DisplayProvider holder
    width: 1920; height: 1080
    visible: true
    RotatedScreenWrapper {
        objectName: "wrapper"
        anchors.fill: parent
        provider: root.holder
        Rectangle {
            objectName: "child"
            color: "blue"
            property int survivals: 0
            Rectangle { width: 100; height: 50; color: "red" }
        }
    }
}
)";

// The flag is pasted into the JSON without quotes, so "true", "1" and "null" arrive as a boolean,
// a number and a null. The closing braces after it end the template and then the display.
std::shared_ptr<pantalla::Display> displayWithVertical(const char* flag) {
    const QByteArray json = QByteArray(R"({"id":"d","name":"n","template_id":"t","template":{
        "id":"t","name":"n","sections":[],"is_vertical":)") +
                            flag + "}}";
    return displayFrom(json.constData());
}

}  // namespace

class RotationTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedDisplayProvider> m_holder;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Both raw pointers belong to the window's tree and are valid only from init() to cleanup().
    RotatedScreenWrapper* m_wrapper = nullptr;
    QQuickItem* m_child = nullptr;

    // The display is set before the notification, so whoever reacts to it finds the new one. The
    // tests check the turn right after this returns, without waiting.
    void show(std::shared_ptr<pantalla::Display> display) {
        m_holder->setDisplay(std::move(display));
        m_holder->notify();
    }

    QImage frame() { return m_window->grabWindow(); }

private Q_SLOTS:
    void init() {
        m_holder = std::make_unique<ScriptedDisplayProvider>();
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kScreen, QUrl());
        // The holder is a required property, so it has to be given at creation; setting it
        // afterwards would be too late and no window would be made.
        m_window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{u"holder"_s, QVariant::fromValue<DisplayProvider*>(m_holder.get())}})));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_wrapper = m_window->findChild<RotatedScreenWrapper*>(u"wrapper"_s);
        m_child = m_window->findChild<QQuickItem*>(u"child"_s);
        QVERIFY(m_wrapper && m_child && m_holder);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(drawsWithRendererUnderTest(m_window.get()));
    }

    void cleanup() {
        // The window goes first because its items use the engine and point to the provider.
        m_window.reset();
        m_engine.reset();
        m_holder.reset();
    }

    void notTurnedWithoutADisplay() {
        QCOMPARE(m_wrapper->quarterTurns(), 0);
        QCOMPARE(m_child->size(), QSizeF(1920, 1080));
        const QImage image = frame();
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(image.pixelColor(10, 1070), QColor(Qt::blue));
    }

    void turnedOnlyForAVerticalTemplate_data() {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<int>("turns");
        QTest::newRow("true") << QByteArray("true") << 3;
        QTest::newRow("false") << QByteArray("false") << 0;
        // Only the JSON boolean turns the screen; a 1 is not taken as true.
        QTest::newRow("1") << QByteArray("1") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
    }

    void turnedOnlyForAVerticalTemplate() {
        QFETCH(QByteArray, flag);
        QFETCH(int, turns);
        show(displayWithVertical(flag.constData()));
        QCOMPARE(m_wrapper->quarterTurns(), turns);
        QCOMPARE(m_child->size(), turns == 3 ? QSizeF(1080, 1920) : QSizeF(1920, 1080));
    }

    // Three quarter turns clockwise: the content's top edge lies along the
    // screen's left edge, so its top left corner is at the bottom left.
    void verticalContentIsLaidOutInTheTurnedFrame() {
        show(displayWithVertical("true"));
        QCOMPARE(m_child->width(), 1080.0);
        QCOMPARE(m_child->height(), 1920.0);
        // A content point (x, y) lands at screen (y, 1080 - x). So screen (45, 985) is content
        // (95, 45), just inside the 100 x 50 mark, and (60, 1070) is content (10, 60), just below
        // it.
        const QImage image = frame();
        QCOMPARE(image.size(), QSize(1920, 1080));
        QCOMPARE(image.pixelColor(10, 1070), QColor(Qt::red));  // the mark, turned
        QCOMPARE(image.pixelColor(45, 985), QColor(Qt::red));
        QCOMPARE(image.pixelColor(60, 1070), QColor(Qt::blue));  // 50 wide once turned
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(1910, 10),
                 QColor(Qt::blue));  // the turned child fills the screen
    }

    void aRefreshThatFlipsTheTurnKeepsTheChild() {
        // The QPointer turns null if the child is destroyed, and a recreated child would have
        // survivals back at 0 instead of 7.
        const QPointer<QQuickItem> child = m_child;
        child->setProperty("survivals", 7);
        show(displayWithVertical("true"));
        QCOMPARE(m_wrapper->quarterTurns(), 3);
        show(displayWithVertical("false"));
        QCOMPARE(m_wrapper->quarterTurns(), 0);
        QVERIFY(child);
        QCOMPARE(m_wrapper->child(), child.data());
        QCOMPARE(child->property("survivals").toInt(), 7);
        QCOMPARE(frame().pixelColor(10, 10), QColor(Qt::red));
    }

    void followsTheWindowSize() {
        show(displayWithVertical("true"));
        m_window->resize(1280, 720);
        // The window system may apply the resize later, so the size is polled.
        QTRY_COMPARE(m_child->size(), QSizeF(720, 1280));
        // The position is that of the box before turning: 720 x 1280 centred in 1280 x 720 gives
        // (280, -280), and a turn about its centre makes it cover the window exactly.
        QCOMPARE(m_child->position(), QPointF((1280 - 720) / 2.0, (720 - 1280) / 2.0));
    }
};

QTEST_MAIN(RotationTest)
#include "test_rotation.moc"

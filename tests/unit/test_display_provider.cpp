/*
 * Checks what a DisplayProvider reports before any use and how a QML object bound to it follows
 * its state. The second test builds the view from kSubscriber, changes the holder's fields and
 * calls notify() as separate steps, and reads the view's properties in between to tell a written
 * field from an announced one.
 */
#include "support/test_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// A view that reads the holder it is handed through a binding, i.e. subscribes to it.
const QByteArray kSubscriber = R"(
import QtQml
import Pantalla
QtObject {
    required property DisplayProvider holder
    property bool loading: holder.isLoading
    property bool hasDisplay: holder.hasDisplay
    property string error: holder.errorMessage
}
)";

}  // namespace

class DisplayProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFreshHolderIsEmpty() {
        const DisplayProvider provider(nullptr, nullptr);
        QVERIFY(!provider.display());
        QVERIFY(!provider.hasDisplay());
        QVERIFY(!provider.isLoading());
        QVERIFY(!provider.errorMessage());
        QVERIFY(!provider.hasError());
    }

    // Subscribers see every notification; fields written without one are seen
    // at the next read but cause no rebuild.
    void subscribersRebuildOnEveryNotification() {
        // Declared before the engine and the view so that it is destroyed after them; the view's
        // bindings read it through a plain pointer.
        auto holder = std::make_unique<ScriptedDisplayProvider>();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kSubscriber, QUrl());
        // holder is a required property, so it has to be set at creation; otherwise no object is
        // made and errorString() says why.
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            {{u"holder"_s, QVariant::fromValue<DisplayProvider*>(holder.get())}}));
        QVERIFY2(view, qPrintable(component.errorString()));

        QSignalSpy notifications(holder.get(), &DisplayProvider::changed);
        holder->setLoading(true);
        QCOMPARE(view->property("loading").toBool(), false);  // no notification yet
        holder->notify();
        QCOMPARE(view->property("loading").toBool(), true);

        holder->setLoading(false);
        holder->setDisplay(displayFrom(R"({"id":"d","name":"n","template_id":"t","template":{
            "id":"t","name":"n","sections":[]}})"));
        holder->setErrorMessage(u"Exception: Error al cargar display"_s);
        holder->notify();
        // Four setter calls and two notify() calls since the spy was attached: a setter that
        // emitted changed itself would raise this count.
        QCOMPARE(notifications.count(), 2);
        QCOMPARE(view->property("loading").toBool(), false);
        QCOMPARE(view->property("hasDisplay").toBool(), true);
        QCOMPARE(view->property("error").toString(), u"Exception: Error al cargar display"_s);
        QVERIFY(holder->hasError());
    }
};

QTEST_MAIN(DisplayProviderTest)
#include "test_display_provider.moc"

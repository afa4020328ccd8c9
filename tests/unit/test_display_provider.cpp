#include "support/test_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// A view that reads the holder through a binding, i.e. subscribes to it.
const QByteArray kSubscriber = R"(
import QtQml
import Pantalla
QtObject {
    property bool loading: DisplayProvider.isLoading
    property bool hasDisplay: DisplayProvider.hasDisplay
    property string error: DisplayProvider.errorMessage
}
)";

}  // namespace

class DisplayProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { DisplayProvider::setFactory({}); }

    void aFreshHolderIsEmpty() {
        const DisplayProvider provider(nullptr);
        QVERIFY(!provider.display());
        QVERIFY(!provider.hasDisplay());
        QVERIFY(!provider.isLoading());
        QVERIFY(!provider.errorMessage());
        QVERIFY(!provider.hasError());
    }

    // The root registry makes the holder on its first lookup, once, and
    // disposes of it with the root.
    void createdOnFirstLookupAndDisposedWithTheRoot() {
        int made = 0;
        QPointer<ScriptedDisplayProvider> holder;
        DisplayProvider::setFactory([&] {
            ++made;
            holder = new ScriptedDisplayProvider;
            return holder.data();
        });
        auto engine = std::make_unique<QQmlEngine>();
        QCOMPARE(made, 0);

        QQmlComponent component(engine.get());
        component.setData(kSubscriber, QUrl());
        std::unique_ptr<QObject> first(component.create());
        std::unique_ptr<QObject> second(component.create());
        QVERIFY2(first && second, qPrintable(component.errorString()));
        QCOMPARE(made, 1);
        QVERIFY(holder);

        first.reset();
        second.reset();
        engine.reset();
        QVERIFY(!holder);
    }

    // Subscribers see every notification; fields written without one are seen
    // at the next read but cause no rebuild.
    void subscribersRebuildOnEveryNotification() {
        ScriptedDisplayProvider* holder = nullptr;
        DisplayProvider::setFactory([&] { return holder = new ScriptedDisplayProvider; });
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kSubscriber, QUrl());
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));

        QSignalSpy notifications(holder, &DisplayProvider::changed);
        holder->setLoading(true);
        QCOMPARE(view->property("loading").toBool(), false);  // no notification yet
        holder->notify();
        QCOMPARE(view->property("loading").toBool(), true);

        holder->setLoading(false);
        holder->setDisplay(displayFrom(R"({"id":"d","name":"n","template_id":"t","template":{
            "id":"t","name":"n","sections":[]}})"));
        holder->setErrorMessage(u"Exception: Error al cargar display"_s);
        holder->notify();
        QCOMPARE(notifications.count(), 2);
        QCOMPARE(view->property("loading").toBool(), false);
        QCOMPARE(view->property("hasDisplay").toBool(), true);
        QCOMPARE(view->property("error").toString(), u"Exception: Error al cargar display"_s);
        QVERIFY(holder->hasError());
    }
};

QTEST_MAIN(DisplayProviderTest)
#include "test_display_provider.moc"

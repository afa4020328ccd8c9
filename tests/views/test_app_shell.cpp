#include "app/my_app.h"
#include "app/rotated_screen_wrapper.h"
#include "support/test_environment.h"

#include <QQuickWindow>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

class AppShellTest : public QObject {
    Q_OBJECT

private:
    static QQuickWindow* windowOf(MyApp& app) {
        const auto roots = app.engine().rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    }

private Q_SLOTS:
    void cleanup() { DisplayProvider::setFactory({}); }

    void windowedWhenTheDeploymentAsks() {
        int made = 0;
        DisplayProvider::setFactory([&] {
            ++made;
            return new ScriptedDisplayProvider;
        });
        DeploymentSettings settings = DeploymentSettings::current();
        settings.windowSize = QSize(640, 480);
        MyApp app;
        QVERIFY(app.start(settings));
        QQuickWindow* window = windowOf(app);
        QVERIFY(window);
        QCOMPARE(window->title(), QString::fromUtf8(MyApp::kTitle));
        QCOMPARE(window->title(), u"Pantalla de Sala de Espera"_s);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(640, 480));
        QVERIFY(window->visibility() != QWindow::FullScreen);
        QCOMPARE(made, 1);  // the root looked the holder up once

        // The page shows the home screen (for now a black page) unturned.
        auto* wrapper = window->findChild<RotatedScreenWrapper*>();
        QVERIFY(wrapper);
        QCOMPARE(wrapper->quarterTurns(), 0);
        QCOMPARE(window->grabWindow().pixelColor(320, 240), QColor(Qt::black));
    }

    void fullScreenByDefault() {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.windowSize.reset();
        MyApp app;
        QVERIFY(app.start(settings));
        QQuickWindow* window = windowOf(app);
        QVERIFY(window);
        QCOMPARE(window->visibility(), QWindow::FullScreen);
    }
};

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"

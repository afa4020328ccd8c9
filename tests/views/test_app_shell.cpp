#include "app/my_app.h"
#include "app/rotated_screen_wrapper.h"
#include "screens/home_screen.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QQuickWindow>
#include <QTemporaryDir>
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

    QTemporaryDir m_dir;

private Q_SLOTS:
    // The home screen reads the identifier store at start: never the user's own.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        LocalStorageUtil::relocate(m_dir.filePath(u"store.ini"_s));
    }
    void cleanupTestCase() { LocalStorageUtil::relocate({}); }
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
        QVERIFY(drawsWithRendererUnderTest(window));
        QCOMPARE(window->size(), QSize(640, 480));
        QVERIFY(window->visibility() != QWindow::FullScreen);
        QCOMPARE(made, 1);  // the root looked the holder up once

        // The page shows the home screen unturned, filling the window.
        auto* wrapper = window->findChild<RotatedScreenWrapper*>();
        QVERIFY(wrapper);
        QCOMPARE(wrapper->quarterTurns(), 0);
        auto* home = qobject_cast<HomeScreen*>(wrapper->child());
        QVERIFY(home);
        QCOMPARE(home->size(), QSizeF(640, 480));
        QCOMPARE(home->provider(), wrapper->provider());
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

#include "app/my_app.h"
#include "app/rotated_screen_wrapper.h"
#include "platform/window_system.h"
#include "screens/home_screen_item.h"
#include "support/screen_fixture.h"
#include "support/test_environment.h"
#include "utils/local_storage_util.h"

#include <QQuickWindow>
#include <QScreen>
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
    static DeploymentSettings builtInSettings() {
        return DeploymentSettings::fromEnvironment(QProcessEnvironment());
    }

    QTemporaryDir m_dir;
    // The status, play records and picture socket of the application stay here.
    PrivateTmpDir m_tmp;

private Q_SLOTS:
    // The home screen reads the identifier store at start: never the user's own.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        LocalStorageUtil::relocate(m_dir.filePath(u"store.ini"_s));
        // No session bus for the keep-awake request: with DISPLAY set (Xvfb) libdbus
        // would otherwise fork dbus-launch, and a child forked under the sanitizers
        // can hang on a lock another thread held, and the test with it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath(u"no-bus"_s).toUtf8());
    }
    void cleanupTestCase() { LocalStorageUtil::relocate({}); }

    void windowedWhenTheDeploymentAsks() {
        DeploymentSettings settings = builtInSettings();
        settings.addresses.mediaBaseUrl = QUrl(u"https://media.example/store/"_s);
        settings.addresses.pairingBaseUrl = QUrl(u"https://pair.example/device/"_s);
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

        // The page shows the home screen unturned, filling the window, over the
        // holder the application made with its service and addresses.
        auto* wrapper = window->findChild<RotatedScreenWrapper*>();
        QVERIFY(wrapper);
        QCOMPARE(wrapper->quarterTurns(), 0);
        auto* home = qobject_cast<HomeScreenItem*>(wrapper->child());
        QVERIFY(home);
        QCOMPARE(home->size(), QSizeF(640, 480));
        QVERIFY(home->screen());
        QCOMPARE(wrapper->provider(), app.holder());
        QCOMPARE(home->screen(), app.home());
        QCOMPARE(home->screen()->provider(), app.holder());
        QCOMPARE(wrapper->provider()->mediaBaseUrl(), settings.addresses.mediaBaseUrl);
        QCOMPARE(home->screen()->pairingBaseUrl(), settings.addresses.pairingBaseUrl);
    }

    void fullScreenByDefault() {
        DeploymentSettings settings = builtInSettings();
        settings.windowSize.reset();
        MyApp app;
        QVERIFY(app.start(settings));
        QQuickWindow* window = windowOf(app);
        QVERIFY(window);
        QCOMPARE(window->visibility(), QWindow::FullScreen);
        // The screen's geometry is asked for before the first frame: a bare X
        // server has no window manager to give it.
        QCOMPARE(window->geometry(), window->screen()->geometry());
        QCOMPARE(window->cursor().shape(), Qt::BlankCursor);
    }

    void windowedKeepsThePointer() {
        DeploymentSettings settings = builtInSettings();
        settings.windowSize = QSize(320, 200);
        MyApp app;
        QVERIFY(app.start(settings));
        QCOMPARE(windowOf(app)->cursor().shape(), Qt::ArrowCursor);
    }

    void platformChoice_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QByteArray>("platform");
        QTest::newRow("Wayland with XWayland")
            << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s}
            << QByteArray("wayland;xcb");
        QTest::newRow("Wayland only")
            << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << QByteArray("wayland");
        QTest::newRow("Wayland only, platform chosen")
            << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s, u"QT_QPA_PLATFORM=offscreen"_s}
            << QByteArray();
        QTest::newRow("X only") << QStringList{u"DISPLAY=:0"_s} << QByteArray();
        QTest::newRow("platform chosen")
            << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s, u"DISPLAY=:0"_s,
                           u"QT_QPA_PLATFORM=wayland"_s}
            << QByteArray();
        QTest::newRow("nothing") << QStringList{} << QByteArray();
    }

    void platformChoice() {
        QFETCH(QStringList, variables);
        QFETCH(QByteArray, platform);
        QProcessEnvironment environment;
        for (const QString& variable : variables) {
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        }
        QCOMPARE(preferredQtPlatform(environment), platform);
    }
};

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"

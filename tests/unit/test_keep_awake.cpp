#include "platform/keep_awake_dbus.h"
#include "platform/x11_screen_saver.h"
#include "support/test_environment.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the desktop's screen saver on a private bus and records the requests.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList requests;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        requests.append(application + u" | "_s + reason);
        return 42;
    }
};

}  // namespace

class KeepAwakeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;

    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(m_address, name);
    }

private Q_SLOTS:
    // A private session bus, so the test neither needs nor touches the desktop's.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                       u"--address=unix:path="_s + m_dir.filePath(u"bus"_s)});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is needed (Debian package dbus-daemon)");
        QVERIFY(m_bus.waitForReadyRead(30000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(u"screensaver"_s);
        QDBusConnection::disconnectFromBus(u"player"_s);
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    void withoutABusOneLineAndNoFailure() {
        ConsoleCapture console;
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            u"unix:path="_s + m_dir.filePath(u"no-bus-here"_s), u"nowhere"_s);
        QVERIFY(!nowhere.isConnected());
        inhibitScreenSaver(nowhere);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(console.lines().first().contains(u"D-Bus"_s));
        QDBusConnection::disconnectFromBus(u"nowhere"_s);
    }

    // The request names the program and reaches the screen saver; the answer
    // needs no console line.
    void asksTheScreenSaver() {
        ScreenSaver saver;
        QDBusConnection service = connect(u"screensaver"_s);
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(u"/org/freedesktop/ScreenSaver"_s, &saver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(u"org.freedesktop.ScreenSaver"_s));

        ConsoleCapture console;
        const QDBusConnection player = connect(u"player"_s);
        const QDBusPendingCall request = inhibitScreenSaver(player);
        QTRY_COMPARE(saver.requests.size(), 1);
        QVERIFY2(saver.requests.first().startsWith(u"Pantalla de Sala de Espera | "_s),
                 qPrintable(saver.requests.first()));
        QTRY_VERIFY(request.isFinished());
        QVERIFY(!request.isError());
        QCoreApplication::processEvents();  // the answer's handler has run
        QCOMPARE(console.lines(), QStringList());
        service.unregisterService(u"org.freedesktop.ScreenSaver"_s);
        service.unregisterObject(u"/org/freedesktop/ScreenSaver"_s);
    }

    // A session without a screen saver answers with an error: one line, no failure.
    void aBusWithoutAScreenSaverIsOneLine() {
        ConsoleCapture console;
        inhibitScreenSaver(connect(u"player"_s));
        QTRY_COMPARE(console.lines().size(), 1);
        QVERIFY2(
            console.lines().first().startsWith(u"No se pudo impedir que la pantalla se apague: "_s),
            qPrintable(console.lines().first()));
    }

    // No X server at that display: the reason is one console line's worth of text.
    void withoutAnXServerTheReasonIsGiven() {
        const X11ScreenSaverSuspension suspension(m_dir.filePath(u"no-x-server"_s).toUtf8() + ":0");
        QVERIFY2(suspension.failure().startsWith(
                     u"No se puede suspender el salvapantallas del servidor X: "_s),
                 qPrintable(suspension.failure()));
        QVERIFY(!suspension.failure().contains(u'\n'));
    }
};

QTEST_GUILESS_MAIN(KeepAwakeTest)
#include "test_keep_awake.moc"

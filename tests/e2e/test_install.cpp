#include "app/deployment_settings.h"
#include "support/loopback_http_server.h"
#include "support/outside_checks.h"
#include "support/player_process.h"
#include "support/process_run.h"
#include "support/qr_reader.h"
#include "support/x_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace pantalla;
using namespace pantalla::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A picture no asset has, for the installed pairing background.
constexpr QRgb kMarker = qRgb(0x20, 0xa0, 0x40);

bool near(QRgb pixel, QRgb wanted) {
    return qAbs(qRed(pixel) - qRed(wanted)) + qAbs(qGreen(pixel) - qGreen(wanted)) +
               qAbs(qBlue(pixel) - qBlue(wanted)) <
           30;
}

bool cornersShow(const QImage& screen, QRgb colour) {
    return eachCorner(screen, [colour](QRgb pixel) { return near(pixel, colour); });
}

// The files under `root`, relative to it.
QSet<QString> filesUnder(const QString& root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.insert(QDir(root).relativeFilePath(it.next()));
    }
    return files;
}

// The [Service] settings of a unit file, one value per key (the last one).
QHash<QString, QString> serviceSection(const QByteArray& unit) {
    QHash<QString, QString> settings;
    bool inService = false;
    for (const QString& raw : QString::fromUtf8(unit).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inService = line == u"[Service]"_s;
        } else if (inService && !line.isEmpty() && !line.startsWith(u'#')) {
            settings.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        }
    }
    return settings;
}

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    const ProcessRun done = runProcess(program, arguments, {}, environment, 300s);
    if (exitCode != nullptr) {
        *exitCode = done.exitCode;
    }
    return QString::fromUtf8(done.out + done.err);
}

}  // namespace

// An installation as a waiting-room computer gets it: `cmake --install` into a
// prefix of the test's own, or (PANTALLA_INSTALL_FROM=deb) the Debian package that
// CPack makes of the same build, unpacked into a root of the test's own.
class InstallTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_work;
    bool m_fromDeb = false;
    QString m_root;     // what the installation laid out, as a target's /
    QString m_prefix;   // bin/, share/, lib/ under the root
    QString m_sysconf;  // pantalla/pantalla.conf under the root
    QString m_unitBinary;
    QString m_unitSettings;
    QString m_deb;

    [[nodiscard]] QString installed(const QString& relative) const {
        return m_prefix + u'/' + relative;
    }

    [[nodiscard]] QString relativeToRoot(const QString& path) const {
        return QDir(m_root).relativeFilePath(path);
    }

    void installWithCmake() {
        m_root = m_work.filePath(u"prefix"_s);
        m_prefix = m_root;
        m_sysconf = m_root + u"/etc"_s;
        m_unitBinary = m_prefix + u"/bin/pantalla"_s;
        m_unitSettings = m_sysconf + u"/pantalla/pantalla.conf"_s;
        int exitCode = -1;
        const QString said = run(
            qEnvironmentVariable("PANTALLA_CMAKE"),
            {u"--install"_s, qEnvironmentVariable("PANTALLA_BUILD_DIR"), u"--prefix"_s, m_prefix},
            &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(said));
    }

    void installFromDeb() {
        int exitCode = -1;
        const QString packages = m_work.filePath(u"packages"_s);
        QString said = run(
            qEnvironmentVariable("PANTALLA_CPACK"),
            {u"--config"_s, qEnvironmentVariable("PANTALLA_BUILD_DIR") + u"/CPackConfig.cmake"_s,
             u"-B"_s, packages},
            &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(said));
        const QStringList debs = QDir(packages).entryList({u"*.deb"_s}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = QDir(packages).filePath(debs.first());
        m_root = m_work.filePath(u"root"_s);
        m_prefix = m_root + u"/usr"_s;
        m_sysconf = m_root + u"/etc"_s;
        m_unitBinary = u"/usr/bin/pantalla"_s;
        m_unitSettings = u"/etc/pantalla/pantalla.conf"_s;
        said = run(u"dpkg-deb"_s, {u"-x"_s, m_deb, m_root}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(said));
    }

    // What the package says it needs (its Depends field), one package a row.
    [[nodiscard]] QSet<QString> debDepends() const {
        const QString field = run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Depends"_s}).trimmed();
        QSet<QString> packages;
        for (const QString& entry : field.split(u',', Qt::SkipEmptyParts)) {
            // "libqt6core6 (>= 6.4)" or alternatives "a | b": every name counts.
            for (const QString& alternative : entry.split(u'|')) {
                packages.insert(alternative.trimmed().section(u' ', 0, 0).section(u':', 0, 0));
            }
        }
        return packages;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_work.isValid());
        m_fromDeb = qEnvironmentVariable("PANTALLA_INSTALL_FROM") == u"deb"_s;
        if (m_fromDeb) {
            installFromDeb();
        } else {
            installWithCmake();
        }
    }

    // The binaries, the pictures and fonts, the unit and the settings file, and
    // nothing else: the QML module travels inside the binary.
    void laysOutAPrefix() {
        QSet<QString> expected;
        for (const QString& program : {u"pantalla"_s, u"pantalla-check"_s, u"pantalla-render"_s,
                                       u"pantalla-status"_s, u"pantalla-demo-service"_s}) {
            expected.insert(relativeToRoot(installed(u"bin/"_s + program)));
            QVERIFY2(QFileInfo(installed(u"bin/"_s + program)).isExecutable(), qPrintable(program));
        }
        const QString sourceAssets = qEnvironmentVariable("PANTALLA_SOURCE_DIR") + u"/assets"_s;
        for (const QString& asset : filesUnder(sourceAssets)) {
            if (QFileInfo(asset).fileName() != u"README.md"_s) {  // notes for developers
                expected.insert(relativeToRoot(installed(u"share/pantalla/assets/"_s + asset)));
            }
        }
        QVERIFY(
            expected.contains(relativeToRoot(installed(u"share/pantalla/assets/initial.jpeg"_s))));
        expected.insert(relativeToRoot(installed(u"share/applications/pantalla.desktop"_s)));
        expected.insert(relativeToRoot(installed(u"lib/systemd/user/pantalla.service"_s)));
        expected.insert(relativeToRoot(m_sysconf + u"/pantalla/pantalla.conf"_s));
        QCOMPARE(filesUnder(m_root), expected);
    }

    void theUnitRunsTheInstalledPlayer_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("ready after the first frame") << u"Type"_s << u"notify"_s;
        QTest::newRow("the installed player") << u"ExecStart"_s << m_unitBinary;
        QTest::newRow("the installed settings") << u"EnvironmentFile"_s << m_unitSettings;
        QTest::newRow("a watchdog") << u"WatchdogSec"_s << u"30s"_s;
        QTest::newRow("restarts after a failure") << u"Restart"_s << u"on-failure"_s;
        QTest::newRow("not after a bad setting") << u"RestartPreventExitStatus"_s << u"2"_s;
    }

    void theUnitRunsTheInstalledPlayer() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFile unit(installed(u"lib/systemd/user/pantalla.service"_s));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        QCOMPARE(serviceSection(unit.readAll()).value(key), value);
    }

    // systemd itself reads the unit (where systemd-analyze is installed): the
    // paths it names are those of this installation.
    void systemdAcceptsTheUnit() {
        if (m_fromDeb) {
            QSKIP("the package's unit names /usr/bin/pantalla, which is not installed here");
        }
        const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
        if (analyze.isEmpty()) {
            QSKIP("systemd-analyze is not installed");
        }
        // As the user manager reads it; that manager needs a runtime folder.
        const QString runtime = m_work.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        int exitCode = -1;
        // A line it cannot parse is only a warning: the test wants none.
        const QString said = run(
            analyze, {u"--user"_s, u"verify"_s, installed(u"lib/systemd/user/pantalla.service"_s)},
            &exitCode, environment);
        QVERIFY2(exitCode == 0, qPrintable(said));
        QVERIFY2(said.trimmed().isEmpty(), qPrintable(said));
    }

    // Every setting the player reads is there, commented out with an example
    // that the player accepts; nothing is set for the operator.
    void theSettingsFileDocumentsEverySetting() {
        QFile file(m_sysconf + u"/pantalla/pantalla.conf"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QProcessEnvironment examples;
        const QRegularExpression example(u"^#(PANTALLA_[A-Z_]+)=(.+)$"_s);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            QVERIFY2(line.isEmpty() || line.startsWith(u'#'), qPrintable(line));
            if (const auto match = example.match(line); match.hasMatch()) {
                QVERIFY2(!examples.contains(match.captured(1)), qPrintable(line));
                examples.insert(match.captured(1), match.captured(2));
            }
        }
        QStringList documented = examples.keys();
        QStringList read;
        for (const char* variable : DeploymentSettings::kVariables) {
            read.append(QString::fromLatin1(variable));
        }
        documented.sort();
        read.sort();
        QCOMPARE(documented, read);
        try {
            const DeploymentSettings settings = DeploymentSettings::fromEnvironment(examples);
            QCOMPARE(settings.addresses.contentServiceBaseUrl,
                     QUrl(examples.value(u"PANTALLA_CONTENT_SERVICE_URL"_s)));
        } catch (const SettingsError& refused) {
            QFAIL(refused.what());
        }
    }

    void theInstalledCheckerReadsADocument() {
        const QString fixtures =
            qEnvironmentVariable("PANTALLA_SOURCE_DIR") + u"/tests/fixtures/"_s;
        const ProcessRun done =
            runProcess(installed(u"bin/pantalla-check"_s), {fixtures + u"worked_example.json"_s});
        QCOMPARE(done.exitCode, 0);
        QFile records(fixtures + u"worked_example.records.json"_s);
        QVERIFY(records.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(done.out), QJsonDocument::fromJson(records.readAll()));
    }

    // The installed preview draws the worked example (its picture is not in the
    // folder: the canvas's grey) at the size asked, with no screen.
    void theInstalledPreviewDrawsADocument() {
        const QString fixtures =
            qEnvironmentVariable("PANTALLA_SOURCE_DIR") + u"/tests/fixtures/"_s;
        const QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString picture = out.filePath(u"preview.png"_s);
        const ProcessRun done = runProcess(installed(u"bin/pantalla-render"_s),
                                           {fixtures + u"worked_example.json"_s, u"--at"_s, u"1"_s,
                                            u"--size"_s, u"192x108"_s, u"-o"_s, picture});
        QVERIFY2(done.exitCode == 0, done.err.constData());
        const QImage drawn(picture);
        QCOMPARE(drawn.size(), QSize(192, 108));
        QCOMPARE(drawn.pixelColor(96, 54), QColor(158, 158, 158));
    }

    // The installed player, started as deployed on a bare X server, shows the
    // pairing view with the installation's own picture (swapped here for one no
    // other copy has) and its QR code.
    void theInstalledPlayerFindsItsAssets() {
        QImage marker(64, 64, QImage::Format_RGB32);
        marker.fill(kMarker);
        QVERIFY(marker.save(installed(u"share/pantalla/assets/initial.jpeg"_s), "JPEG"));

        XServer server(XServer::Kind::Xvfb, QSize(800, 600));
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        LoopbackHttpServer service;
        PlayerProcess player(server, service.url(u"/"_s));
        QVERIFY(player.start(installed(u"bin/pantalla"_s)));
        const QDeadlineTimer deadline(60s);
        QString codes;
        while (!deadline.hasExpired()) {
            const QImage screen = server.grab();
            codes = QString::fromUtf8(readQrCodes(screen)).trimmed();
            if (cornersShow(screen, kMarker) && !codes.isEmpty()) {
                break;
            }
            QTest::qWait(200);
        }
        QVERIFY2(cornersShow(server.grab(), kMarker), qPrintable(player.output()));
        QVERIFY2(codes.startsWith(service.address(u"/device/"_s)) && codes.endsWith(u"/new"_s),
                 qPrintable(codes));

        if (m_fromDeb) {
            // Whatever it loaded by name (QML modules, Qt and GStreamer plugins) comes
            // from a package the .deb depends on.
            const QSet<QString> depends = debDepends();
            QFile maps(u"/proc/%1/maps"_s.arg(player.process().processId()));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            QSet<QString> plugins;
            for (const QString& line : QString::fromUtf8(maps.readAll()).split(u'\n')) {
                const QString path = line.section(u' ', -1);
                if (path.endsWith(u".so"_s) &&
                    (path.contains(u"/qt6/qml/"_s) || path.contains(u"/qt6/plugins/"_s) ||
                     path.contains(u"/gstreamer-1.0/"_s))) {
                    plugins.insert(path);
                }
            }
            QVERIFY(!plugins.isEmpty());
            for (const QString& plugin : plugins) {
                const QString owner =
                    run(u"dpkg"_s, {u"-S"_s, plugin}).section(u':', 0, 0).trimmed();
                QVERIFY2(depends.contains(owner), qPrintable(plugin + u" from "_s + owner));
            }
        }
        QVERIFY(player.stop(SIGTERM));
        QCOMPARE(player.process().exitCode(), 0);
    }

    // The package as dpkg sees it: the unit, the settings file (kept across
    // upgrades) and the binary, and dependencies on Debian's own packages.
    void theDebianPackage() {
        if (!m_fromDeb) {
            QSKIP("the package is checked by the run over the .deb");
        }
        const QString contents = run(u"dpkg-deb"_s, {u"-c"_s, m_deb});
        for (const QString& path :
             {u"./usr/bin/pantalla"_s, u"./usr/lib/systemd/user/pantalla.service"_s,
              u"./etc/pantalla/pantalla.conf"_s}) {
            QVERIFY2(contents.contains(u' ' + path + u'\n'), qPrintable(contents));
        }
        QCOMPARE(run(u"dpkg-deb"_s, {u"-I"_s, m_deb, u"conffiles"_s}).trimmed(),
                 u"/etc/pantalla/pantalla.conf"_s);
        const QSet<QString> depends = debDepends();
        for (const QString& package : {u"libqt6quick6"_s, u"libsystemd0"_s, u"libqrencode4"_s,
                                       u"qml6-module-qtquick"_s, u"gstreamer1.0-plugins-good"_s}) {
            QVERIFY2(depends.contains(package), qPrintable(package));
        }
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "test_install.moc"

#include "app/deployment_settings.h"
#include "app/renderer_choice.h"

#include <QTest>

using namespace pantalla;
using namespace Qt::StringLiterals;

namespace {

QProcessEnvironment environmentWith(const QString& variable, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(u"PANTALLA_CONTENT_SERVICE_URL"_s,
                       u"https://signage.example.com/api/device/"_s);
    environment.insert(u"PANTALLA_MEDIA_BASE_URL"_s, u"https://media.example.com/store/"_s);
    environment.insert(u"PANTALLA_PAIRING_BASE_URL"_s, u"https://signage.example.com/device/"_s);
    environment.insert(variable, value);
    return environment;
}

}  // namespace

class DeploymentSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addresses_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");  // empty: accepted

        const QString content = u"PANTALLA_CONTENT_SERVICE_URL"_s;
        const QString media = u"PANTALLA_MEDIA_BASE_URL"_s;
        const QString pairing = u"PANTALLA_PAIRING_BASE_URL"_s;
        QTest::newRow("https content") << content << u"https://a.example/device/"_s << QString();
        QTest::newRow("http on 127.0.0.1")
            << content << u"http://127.0.0.1:8600/device/"_s << QString();
        QTest::newRow("http on 127.1.2.3") << media << u"http://127.1.2.3/m/"_s << QString();
        QTest::newRow("http on ::1") << media << u"http://[::1]:9000/"_s << QString();
        QTest::newRow("http on localhost") << pairing << u"http://LocalHost/device/"_s << QString();
        QTest::newRow("http elsewhere")
            << media << u"http://media.example.com/"_s
            << u"PANTALLA_MEDIA_BASE_URL=\"http://media.example.com/\": debe empezar por https://"_s;
        QTest::newRow("http on a host named like loopback")
            << media << u"http://127.0.0.1.example.com/"_s << u"debe empezar por https://"_s;
        QTest::newRow("ftp") << content << u"ftp://127.0.0.1/device/"_s
                             << u"debe empezar por https://"_s;
        QTest::newRow("no host") << content << u"https:///device/"_s
                                 << u"no es una dirección absoluta"_s;
        QTest::newRow("relative") << media << u"media/"_s << u"no es una dirección absoluta"_s;
        QTest::newRow("content without /device/")
            << content << u"https://a.example/devices/"_s << u"debe terminar en \"/device/\""_s;
        QTest::newRow("content without final slash")
            << content << u"https://a.example/device"_s << u"debe terminar en \"/device/\""_s;
        QTest::newRow("media without final slash")
            << media << u"https://a.example/media"_s
            << u"PANTALLA_MEDIA_BASE_URL=\"https://a.example/media\": debe terminar en \"/\""_s;
        QTest::newRow("pairing without /device/")
            << pairing << u"https://a.example/"_s << u"debe terminar en \"/device/\""_s;
        QTest::newRow("credentials") << media << u"https://user:secret@a.example/"_s
                                     << u"no debe llevar usuario ni contraseña"_s;
        QTest::newRow("query") << media << u"https://a.example/?k=1"_s
                               << u"no debe llevar consulta"_s;
    }

    void addresses() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, error);
        try {
            const auto settings =
                DeploymentSettings::fromEnvironment(environmentWith(variable, value));
            QVERIFY2(error.isEmpty(), "a bad address was accepted");
            const QUrl read = variable.startsWith(u"PANTALLA_MEDIA"_s)
                                  ? settings.addresses.mediaBaseUrl
                              : variable.startsWith(u"PANTALLA_PAIRING"_s)
                                  ? settings.addresses.pairingBaseUrl
                                  : settings.addresses.contentServiceBaseUrl;
            QCOMPARE(read, QUrl(value));
        } catch (const SettingsError& refused) {
            QVERIFY2(!error.isEmpty(), refused.what());
            QVERIFY2(QString::fromUtf8(refused.what()).contains(error), refused.what());
            QVERIFY2(QString::fromUtf8(refused.what()).startsWith(variable), refused.what());
        }
    }

    void everyVariableIsRead_data() {
        QTest::addColumn<QString>("variable");
        for (const char* variable : DeploymentSettings::kVariables) {
            QTest::newRow(variable) << QString::fromLatin1(variable);
        }
    }

    // The list the settings file is checked against names only variables the
    // player reads: a value none of them accepts is refused, naming the variable.
    void everyVariableIsRead() {
        QFETCH(QString, variable);
        try {
            (void)DeploymentSettings::fromEnvironment(environmentWith(variable, u"ninguno"_s));
            QFAIL("a bad value was accepted");
        } catch (const SettingsError& refused) {
            QVERIFY2(QString::fromUtf8(refused.what()).startsWith(variable + u"=\"ninguno\": "_s),
                     refused.what());
        }
    }

    void builtInAddressesWhenUnset() {
        const auto settings = DeploymentSettings::fromEnvironment(QProcessEnvironment());
        QVERIFY(settings.addresses.contentServiceBaseUrl.path().endsWith(u"/device/"_s));
        QVERIFY(settings.addresses.mediaBaseUrl.path().endsWith(u'/'));
        QVERIFY(settings.addresses.pairingBaseUrl.path().endsWith(u"/device/"_s));
        QVERIFY(!settings.windowSize);
    }

    void cacheLimit_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("megabytes");  // 0: refused
        QTest::newRow("unset") << QString() << qint64{4096};
        QTest::newRow("512") << u"512"_s << qint64{512};
        QTest::newRow("one") << u"1"_s << qint64{1};
        QTest::newRow("zero") << u"0"_s << qint64{0};
        QTest::newRow("negative") << u"-1"_s << qint64{0};
        QTest::newRow("with a unit") << u"4GB"_s << qint64{0};
        QTest::newRow("too many digits") << u"9999999999"_s << qint64{0};
    }

    void cacheLimit() {
        QFETCH(QString, value);
        QFETCH(qint64, megabytes);
        try {
            const auto settings = DeploymentSettings::fromEnvironment(
                environmentWith(u"PANTALLA_CACHE_LIMIT_MB"_s, value));
            QVERIFY2(megabytes > 0, "a bad limit was accepted");
            QCOMPARE(settings.cacheLimitMegabytes, megabytes);
        } catch (const SettingsError& refused) {
            QVERIFY2(megabytes == 0, refused.what());
        }
    }

    void window_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QSize>("size");  // invalid: refused
        QTest::newRow("1280x720") << u"1280x720"_s << QSize(1280, 720);
        QTest::newRow("1x1") << u"1x1"_s << QSize(1, 1);
        QTest::newRow("zero") << u"0x720"_s << QSize();
        QTest::newRow("too large") << u"20000x720"_s << QSize();
        QTest::newRow("capital X") << u"1280X720"_s << QSize();
        QTest::newRow("word") << u"big"_s << QSize();
        QTest::newRow("negative") << u"-5x10"_s << QSize();
    }

    void window() {
        QFETCH(QString, value);
        QFETCH(QSize, size);
        try {
            const auto settings =
                DeploymentSettings::fromEnvironment(environmentWith(u"PANTALLA_WINDOW"_s, value));
            QVERIFY2(size.isValid(), "a bad window size was accepted");
            QCOMPARE(settings.windowSize.value_or(QSize()), size);
        } catch (const SettingsError& refused) {
            QVERIFY2(!size.isValid(), refused.what());
            QVERIFY(QString::fromUtf8(refused.what()).startsWith(u"PANTALLA_WINDOW=\""_s + value));
        }
    }

    void renderer_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("setting");  // -1: refused
        QTest::newRow("unset") << QString() << int(RendererSetting::Auto);
        QTest::newRow("auto") << u"auto"_s << int(RendererSetting::Auto);
        QTest::newRow("gpu") << u"gpu"_s << int(RendererSetting::Gpu);
        QTest::newRow("software") << u"software"_s << int(RendererSetting::Software);
        QTest::newRow("capitals") << u"GPU"_s << -1;
        QTest::newRow("Qt's own name") << u"opengl"_s << -1;
        QTest::newRow("space") << u"software "_s << -1;
    }

    void renderer() {
        QFETCH(QString, value);
        QFETCH(int, setting);
        QProcessEnvironment environment = environmentWith(u"PANTALLA_RENDERER"_s, value);
        if (value.isNull()) {
            environment.remove(u"PANTALLA_RENDERER"_s);
        }
        try {
            const auto settings = DeploymentSettings::fromEnvironment(environment);
            QVERIFY2(setting >= 0, "a bad renderer was accepted");
            QCOMPARE(int(settings.renderer), setting);
        } catch (const SettingsError& refused) {
            QVERIFY2(setting < 0, refused.what());
            QCOMPARE(QString::fromUtf8(refused.what()),
                     u"PANTALLA_RENDERER=\"%1\": debe ser auto, gpu o software"_s.arg(value));
        }
    }

    void offlineStart_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("setting");  // -1: refused
        QTest::newRow("unset") << QString() << 0;
        QTest::newRow("empty") << u""_s << 0;
        QTest::newRow("0") << u"0"_s << 0;
        QTest::newRow("1") << u"1"_s << 1;
        QTest::newRow("yes") << u"yes"_s << -1;
        QTest::newRow("true") << u"true"_s << -1;
        QTest::newRow("2") << u"2"_s << -1;
        QTest::newRow("space") << u"1 "_s << -1;
    }

    void offlineStart() {
        QFETCH(QString, value);
        QFETCH(int, setting);
        QProcessEnvironment environment = environmentWith(u"PANTALLA_OFFLINE_START"_s, value);
        if (value.isNull()) {
            environment.remove(u"PANTALLA_OFFLINE_START"_s);
        }
        try {
            const auto settings = DeploymentSettings::fromEnvironment(environment);
            QVERIFY2(setting >= 0, "a bad value was accepted");
            QCOMPARE(int(settings.offlineStart), setting);
        } catch (const SettingsError& refused) {
            QVERIFY2(setting < 0, refused.what());
            QCOMPARE(QString::fromUtf8(refused.what()),
                     u"PANTALLA_OFFLINE_START=\"%1\": debe ser 0 o 1"_s.arg(value));
        }
    }

    // The operator's two settings: days of play records, and the metrics file.
    void operatorSettings_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");  // null: refused
        const QString days = u"PANTALLA_PLAYS_DAYS"_s;
        const QString metrics = u"PANTALLA_METRICS_FILE"_s;
        QTest::newRow("days unset") << days << QString() << u"90"_s;
        QTest::newRow("no records") << days << u"0"_s << u"0"_s;
        QTest::newRow("a year") << days << u"365"_s << u"365"_s;
        QTest::newRow("a century") << days << u"36500"_s << u"36500"_s;
        QTest::newRow("longer") << days << u"36501"_s << QString();
        QTest::newRow("negative days") << days << u"-1"_s << QString();
        QTest::newRow("days with a unit") << days << u"90d"_s << QString();
        QTest::newRow("metrics unset") << metrics << QString() << u""_s;
        QTest::newRow("metrics file")
            << metrics << u"/var/lib/node/./pantalla.prom"_s << u"/var/lib/node/pantalla.prom"_s;
        QTest::newRow("relative") << metrics << u"node/pantalla.prom"_s << QString();
        QTest::newRow("a folder") << metrics << u"/var/lib/node/"_s << QString();
        QTest::newRow("not .prom") << metrics << u"/var/lib/node/pantalla.txt"_s << QString();
    }

    void operatorSettings() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, read);
        QProcessEnvironment environment = environmentWith(variable, value);
        if (value.isNull()) {
            environment.remove(variable);
        }
        try {
            const auto settings = DeploymentSettings::fromEnvironment(environment);
            QVERIFY2(!read.isNull(), "a bad value was accepted");
            QCOMPARE(variable == u"PANTALLA_PLAYS_DAYS"_s ? QString::number(settings.playsDays)
                                                          : settings.metricsFile,
                     read);
        } catch (const SettingsError& refused) {
            QVERIFY2(read.isNull(), refused.what());
            QVERIFY(QString::fromUtf8(refused.what()).startsWith(variable));
        }
    }

    void rendererChoice_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("glRenderer");
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("line");
        const int automatic = int(RendererSetting::Auto);
        QTest::newRow("auto, hardware")
            << automatic << true << u"AMD Radeon RX 6600 (radeonsi, navi23)"_s << false
            << u"Renderizador: GPU (OpenGL por hardware: AMD Radeon RX 6600 (radeonsi, navi23))"_s;
        QTest::newRow("auto, llvmpipe")
            << automatic << true << u"llvmpipe (LLVM 15.0.6, 256 bits)"_s << true
            << u"Renderizador: software (OpenGL dibuja por software: llvmpipe (LLVM 15.0.6, 256 bits))"_s;
        QTest::newRow("auto, softpipe")
            << automatic << true << u"softpipe"_s << true
            << u"Renderizador: software (OpenGL dibuja por software: softpipe)"_s;
        QTest::newRow("auto, swrast")
            << automatic << true << u"Software Rasterizer (swrast)"_s << true
            << u"Renderizador: software (OpenGL dibuja por software: Software Rasterizer (swrast))"_s;
        QTest::newRow("auto, no OpenGL") << automatic << false << QString() << true
                                         << u"Renderizador: software (OpenGL no se puede usar)"_s;
        QTest::newRow("auto, no graphics device")
            << automatic << false << u"-"_s << true
            << u"Renderizador: software (no hay dispositivo gráfico)"_s;
        QTest::newRow("gpu over llvmpipe")
            << int(RendererSetting::Gpu) << true << u"llvmpipe"_s << false
            << u"Renderizador: GPU (PANTALLA_RENDERER=gpu)"_s;
        QTest::newRow("software over hardware")
            << int(RendererSetting::Software) << true << u"Mesa Intel(R) UHD"_s << true
            << u"Renderizador: software (PANTALLA_RENDERER=software)"_s;
    }

    // Auto alone asks OpenGL; the choice and its reason are one line.
    void rendererChoice() {
        QFETCH(int, setting);
        QFETCH(bool, usable);
        QFETCH(QString, glRenderer);
        QFETCH(bool, software);
        QFETCH(QString, line);
        int probes = 0;
        const RendererChoice choice = chooseRenderer(static_cast<RendererSetting>(setting), [&] {
            ++probes;
            // "-" stands for a machine without a graphics device.
            return OpenGlProbe{usable, glRenderer, glRenderer != u"-"_s};
        });
        QCOMPARE(choice.software, software);
        QCOMPARE(choice.line, line);
        QCOMPARE(probes, setting == int(RendererSetting::Auto) ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(DeploymentSettingsTest)
#include "test_deployment_settings.moc"

#include "app/deployment_settings.h"

#include <QTest>

using namespace pantalla;
using namespace Qt::StringLiterals;

namespace {

QProcessEnvironment environmentWith(const QString& variable, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(u"PANTALLA_CONTENT_SERVICE_URL"_s, u"https://signage.example.com/api/device/"_s);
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
        QTest::newRow("http on 127.0.0.1") << content << u"http://127.0.0.1:8600/device/"_s << QString();
        QTest::newRow("http on 127.1.2.3") << media << u"http://127.1.2.3/m/"_s << QString();
        QTest::newRow("http on ::1") << media << u"http://[::1]:9000/"_s << QString();
        QTest::newRow("http on localhost") << pairing << u"http://LocalHost/device/"_s << QString();
        QTest::newRow("http elsewhere") << media << u"http://media.example.com/"_s
                                        << u"PANTALLA_MEDIA_BASE_URL=\"http://media.example.com/\": must start with https://"_s;
        QTest::newRow("http on a host named like loopback") << media << u"http://127.0.0.1.example.com/"_s
                                                            << u"must start with https://"_s;
        QTest::newRow("ftp") << content << u"ftp://127.0.0.1/device/"_s << u"must start with https://"_s;
        QTest::newRow("no host") << content << u"https:///device/"_s << u"is not an absolute address"_s;
        QTest::newRow("relative") << media << u"media/"_s << u"is not an absolute address"_s;
        QTest::newRow("content without /device/") << content << u"https://a.example/devices/"_s
                                                  << u"must end in \"/device/\""_s;
        QTest::newRow("content without final slash") << content << u"https://a.example/device"_s
                                                     << u"must end in \"/device/\""_s;
        QTest::newRow("media without final slash") << media << u"https://a.example/media"_s
                                                   << u"PANTALLA_MEDIA_BASE_URL=\"https://a.example/media\": must end in \"/\""_s;
        QTest::newRow("pairing without /device/") << pairing << u"https://a.example/"_s
                                                  << u"must end in \"/device/\""_s;
        QTest::newRow("credentials") << media << u"https://user:secret@a.example/"_s
                                     << u"must not carry a user name or password"_s;
        QTest::newRow("query") << media << u"https://a.example/?k=1"_s << u"must not have a query"_s;
    }

    void addresses() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, error);
        try {
            const auto settings = DeploymentSettings::fromEnvironment(environmentWith(variable, value));
            QVERIFY2(error.isEmpty(), "a bad address was accepted");
            const QUrl read = variable.startsWith(u"PANTALLA_MEDIA"_s)     ? settings.mediaBaseUrl
                              : variable.startsWith(u"PANTALLA_PAIRING"_s) ? settings.pairingBaseUrl
                                                                          : settings.contentServiceBaseUrl;
            QCOMPARE(read, QUrl(value));
        } catch (const SettingsError& refused) {
            QVERIFY2(!error.isEmpty(), refused.what());
            QVERIFY2(QString::fromUtf8(refused.what()).contains(error), refused.what());
            QVERIFY2(QString::fromUtf8(refused.what()).startsWith(variable), refused.what());
        }
    }

    void builtInAddressesWhenUnset() {
        const auto settings = DeploymentSettings::fromEnvironment(QProcessEnvironment());
        QVERIFY(settings.contentServiceBaseUrl.path().endsWith(u"/device/"_s));
        QVERIFY(settings.mediaBaseUrl.path().endsWith(u'/'));
        QVERIFY(settings.pairingBaseUrl.path().endsWith(u"/device/"_s));
        QVERIFY(!settings.windowSize);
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
            const auto settings = DeploymentSettings::fromEnvironment(environmentWith(u"PANTALLA_WINDOW"_s, value));
            QVERIFY2(size.isValid(), "a bad window size was accepted");
            QCOMPARE(settings.windowSize.value_or(QSize()), size);
        } catch (const SettingsError& refused) {
            QVERIFY2(!size.isValid(), refused.what());
            QVERIFY(QString::fromUtf8(refused.what()).startsWith(u"PANTALLA_WINDOW=\""_s + value));
        }
    }
};

QTEST_GUILESS_MAIN(DeploymentSettingsTest)
#include "test_deployment_settings.moc"

/*
 * Turns environment variables into a DeploymentSettings, with one reader for the addresses and one
 * for each other setting. A reader takes an unset or empty variable as a request for the default,
 * checks any other value, and either returns something usable or throws SettingsError through
 * refuse. The readers run in a fixed order and the first throw ends the reading, so of several bad
 * values only the first one met is reported.
 */
#include "app/deployment_settings.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>

namespace pantalla {

namespace {

constexpr int kLargestWindowSide = 16384;
constexpr int kLongestPlaysDays = 36500;

struct AddressRule {
    const char* variable;
    const char* builtIn;
    const char* requiredEnding;
};

// Being noreturn lets readers that return a value end with a call to it, with no dummy return
// after it.
[[noreturn]] void refuse(const char* variable, const QString& value, const QString& problem) {
    throw SettingsError(QStringLiteral("%1=\"%2\": %3")
                            .arg(QLatin1StringView(variable), value, problem)
                            .toStdString());
}

QUrl readAddress(const QProcessEnvironment& environment, const AddressRule& rule) {
    QString value = environment.value(QLatin1StringView(rule.variable));
    // The built-in address passes through the same checks below as one from the environment, so a
    // build with an unusable default is refused under the variable's name.
    if (value.isEmpty()) {
        value = QString::fromUtf8(rule.builtIn);
    }
    // Strict mode makes malformed text invalid; the default tolerant mode would try to repair it
    // and go on with a different address from the one written.
    QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        refuse(rule.variable, value,
               QStringLiteral("no es una dirección absoluta con un servidor"));
    }
    const bool secure = url.scheme() == QLatin1StringView("https");
    const bool loopbackHttp =
        url.scheme() == QLatin1StringView("http") && isLoopbackHost(url.host());
    if (!secure && !loopbackHttp) {
        refuse(rule.variable, value,
               QStringLiteral(
                   "debe empezar por https:// (http:// solo para 127.0.0.0/8, ::1 o localhost)"));
    }
    if (!url.userInfo().isEmpty()) {
        refuse(rule.variable, value, QStringLiteral("no debe llevar usuario ni contraseña"));
    }
    if (url.hasQuery() || url.hasFragment()) {
        refuse(rule.variable, value,
               QStringLiteral("no debe llevar consulta (?) ni fragmento (#)"));
    }
    if (!url.path().endsWith(QLatin1StringView(rule.requiredEnding))) {
        refuse(
            rule.variable, value,
            QStringLiteral("debe terminar en \"%1\"").arg(QLatin1StringView(rule.requiredEnding)));
    }
    return url;
}

std::optional<QSize> readWindowSize(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_WINDOW";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{1,5})x(\d{1,5})$)"));
    const auto match = pattern.match(value);
    // A failed match leaves both sides at 0, so the range check below refuses bad syntax and bad
    // sizes alike. Five digits cannot overflow toInt: 99999x720 parses, then fails for being above
    // 16384.
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < 1 || height < 1 || width > kLargestWindowSide || height > kLargestWindowSide) {
        refuse(variable, value,
               QStringLiteral("debe ser ANCHOxALTO en píxeles, cada uno de 1 a %1, como 1280x720")
                   .arg(kLargestWindowSide));
    }
    return QSize(width, height);
}

RendererSetting readRenderer(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_RENDERER";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty() || value == QLatin1StringView("auto")) {
        return RendererSetting::Auto;
    }
    if (value == QLatin1StringView("gpu")) {
        return RendererSetting::Gpu;
    }
    if (value == QLatin1StringView("software")) {
        return RendererSetting::Software;
    }
    refuse(variable, value, QStringLiteral("debe ser auto, gpu o software"));
}

qint64 readCacheLimit(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_CACHE_LIMIT_MB";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty()) {
        // The default is taken from a freshly built struct, so the header is the one place to
        // change it.
        return DeploymentSettings().cacheLimitMegabytes;
    }
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,9}$)"));
    // Here 0 stands for both a typed zero and text that is not a number, and both are refused.
    // Nine digits also keep the later conversion to bytes far within 64 bits.
    const qint64 megabytes = digits.match(value).hasMatch() ? value.toLongLong() : 0;
    if (megabytes < 1) {
        refuse(variable, value,
               QStringLiteral("debe ser un número entero de megabytes, de 1 a 999999999"));
    }
    return megabytes;
}

bool readOfflineStart(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_OFFLINE_START";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty() || value == u'0') {
        return false;
    }
    if (value == u'1') {
        return true;
    }
    refuse(variable, value, QStringLiteral("debe ser 0 o 1"));
}

int readPlaysDays(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_PLAYS_DAYS";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty()) {
        return DeploymentSettings().playsDays;
    }
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,5}$)"));
    // Zero is a valid answer here, meaning no records, so the match has to be tested itself
    // instead of using 0 as the sign of failure.
    if (!digits.match(value).hasMatch() || value.toInt() > kLongestPlaysDays) {
        refuse(variable, value,
               QStringLiteral("debe ser un número entero de días, de 0 (sin registro) a %1")
                   .arg(kLongestPlaysDays));
    }
    return value.toInt();
}

// The folder must exist: the file is replaced by a rename within it.
QString readMetricsFile(const QProcessEnvironment& environment) {
    const char* variable = "PANTALLA_METRICS_FILE";
    const QString value = environment.value(QLatin1StringView(variable));
    if (value.isEmpty()) {
        return {};
    }
    // A relative path would depend on the folder the player was started from, and a final slash
    // names a folder, not a file.
    if (!QDir::isAbsolutePath(value) || value.endsWith(u'/')) {
        refuse(variable, value, QStringLiteral("debe ser la ruta absoluta de un archivo"));
    }
    if (!value.endsWith(QLatin1StringView(".prom"))) {
        refuse(variable, value,
               QStringLiteral("debe terminar en .prom, como lee el colector de node_exporter"));
    }
    return QDir::cleanPath(value);
}

}  // namespace

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // The host is parsed as a literal address, with no name lookup. Any name other than localhost
    // gives a null address and counts as remote, even if it would resolve to 127.0.0.1.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

DeploymentSettings DeploymentSettings::fromEnvironment(const QProcessEnvironment& environment) {
    DeploymentSettings settings;
    settings.addresses.contentServiceBaseUrl = readAddress(
        environment,
        {"PANTALLA_CONTENT_SERVICE_URL", PANTALLA_DEFAULT_CONTENT_SERVICE_URL, "/device/"});
    settings.addresses.mediaBaseUrl =
        readAddress(environment, {"PANTALLA_MEDIA_BASE_URL", PANTALLA_DEFAULT_MEDIA_BASE_URL, "/"});
    settings.addresses.pairingBaseUrl = readAddress(
        environment, {"PANTALLA_PAIRING_BASE_URL", PANTALLA_DEFAULT_PAIRING_BASE_URL, "/device/"});
    settings.windowSize = readWindowSize(environment);
    settings.renderer = readRenderer(environment);
    settings.cacheLimitMegabytes = readCacheLimit(environment);
    settings.offlineStart = readOfflineStart(environment);
    settings.playsDays = readPlaysDays(environment);
    settings.metricsFile = readMetricsFile(environment);
    return settings;
}

}  // namespace pantalla

#include "app/deployment_settings.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace pantalla {

namespace {

constexpr int kLargestWindowSide = 16384;

struct AddressRule {
    const char* variable;
    const char* builtIn;
    const char* requiredEnding;
};

[[noreturn]] void refuse(const char* variable, const QString& value, const QString& problem) {
    throw SettingsError(QStringLiteral("%1=\"%2\": %3")
                            .arg(QLatin1StringView(variable), value, problem)
                            .toStdString());
}

QUrl readAddress(const QProcessEnvironment& environment, const AddressRule& rule) {
    QString value = environment.value(QLatin1StringView(rule.variable));
    if (value.isEmpty()) {
        value = QString::fromUtf8(rule.builtIn);
    }
    QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        refuse(rule.variable, value, QStringLiteral("is not an absolute address with a host"));
    }
    const bool secure = url.scheme() == QLatin1StringView("https");
    const bool loopbackHttp =
        url.scheme() == QLatin1StringView("http") && isLoopbackHost(url.host());
    if (!secure && !loopbackHttp) {
        refuse(rule.variable, value,
               QStringLiteral(
                   "must start with https:// (http:// only for 127.0.0.0/8, ::1 or localhost)"));
    }
    if (!url.userInfo().isEmpty()) {
        refuse(rule.variable, value, QStringLiteral("must not carry a user name or password"));
    }
    if (url.hasQuery() || url.hasFragment()) {
        refuse(rule.variable, value, QStringLiteral("must not have a query or a fragment"));
    }
    if (!url.path().endsWith(QLatin1StringView(rule.requiredEnding))) {
        refuse(rule.variable, value,
               QStringLiteral("must end in \"%1\"").arg(QLatin1StringView(rule.requiredEnding)));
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
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < 1 || height < 1 || width > kLargestWindowSide || height > kLargestWindowSide) {
        refuse(variable, value,
               QStringLiteral("must be WIDTHxHEIGHT in pixels, each from 1 to %1, such as 1280x720")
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
    refuse(variable, value, QStringLiteral("must be auto, gpu or software"));
}

std::optional<DeploymentSettings>& installed() {
    static std::optional<DeploymentSettings> settings;
    return settings;
}

}  // namespace

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

DeploymentSettings DeploymentSettings::fromEnvironment(const QProcessEnvironment& environment) {
    DeploymentSettings settings;
    settings.contentServiceBaseUrl = readAddress(
        environment,
        {"PANTALLA_CONTENT_SERVICE_URL", PANTALLA_DEFAULT_CONTENT_SERVICE_URL, "/device/"});
    settings.mediaBaseUrl =
        readAddress(environment, {"PANTALLA_MEDIA_BASE_URL", PANTALLA_DEFAULT_MEDIA_BASE_URL, "/"});
    settings.pairingBaseUrl = readAddress(
        environment, {"PANTALLA_PAIRING_BASE_URL", PANTALLA_DEFAULT_PAIRING_BASE_URL, "/device/"});
    settings.windowSize = readWindowSize(environment);
    settings.renderer = readRenderer(environment);
    return settings;
}

const DeploymentSettings& DeploymentSettings::current() {
    auto& settings = installed();
    if (!settings) {
        settings = fromEnvironment(QProcessEnvironment());
    }
    return *settings;
}

void DeploymentSettings::install(const DeploymentSettings& settings) {
    installed() = settings;
}

}  // namespace pantalla

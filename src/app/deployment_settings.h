#pragma once

#include "services/service_addresses.h"

#include <QProcessEnvironment>
#include <QSize>

#include <array>
#include <optional>
#include <stdexcept>

namespace pantalla {

// A deployment setting with a value the player cannot use; the text names the
// variable and what is wrong with it.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which of Qt Quick's scene graphs draws the screen: the GPU one, the software
// one, or whichever suits the machine's OpenGL.
enum class RendererSetting { Auto, Gpu, Software };

// The addresses of the services this screen talks to, and how its window is shown.
struct DeploymentSettings {
    ServiceAddresses addresses;
    std::optional<QSize> windowSize;  // none: full screen
    RendererSetting renderer = RendererSetting::Auto;
    qint64 cacheLimitMegabytes = 4096;  // how large the media cache may grow
    bool offlineStart = false;  // show the last display kept when the service is away at start
    int playsDays = 90;         // days of play records kept; 0: none written
    QString metricsFile;        // where the Prometheus text goes; empty: nowhere

    // Every variable of the environment that fromEnvironment reads; the settings
    // file of an installation documents each.
    static constexpr std::array kVariables = {
        "PANTALLA_CACHE_LIMIT_MB", "PANTALLA_CONTENT_SERVICE_URL",
        "PANTALLA_MEDIA_BASE_URL", "PANTALLA_METRICS_FILE",
        "PANTALLA_OFFLINE_START",  "PANTALLA_PAIRING_BASE_URL",
        "PANTALLA_PLAYS_DAYS",     "PANTALLA_RENDERER",
        "PANTALLA_WINDOW",
    };

    // Reads the variables above, falling back to the addresses built in for those
    // unset. Throws SettingsError for the first bad value.
    static DeploymentSettings fromEnvironment(const QProcessEnvironment& environment);
};

// Whether `host` is 127.0.0.0/8, ::1 or localhost.
[[nodiscard]] bool isLoopbackHost(const QString& host);

}  // namespace pantalla

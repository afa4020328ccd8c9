#pragma once

#include "app/deployment_settings.h"
#include "app/service_status.h"

#include <QQmlApplicationEngine>

#include <memory>

namespace pantalla {

// The application: builds the root (the holder registry around the rotated home
// screen) and shows it full screen, or in a window when the deployment asks; tells
// the service manager, where there is one, once the screen is up.
class MyApp {
public:
    static constexpr auto kTitle = "Pantalla de Sala de Espera";

    // Loads the root into a window. Returns false when the root cannot be built.
    bool start(const DeploymentSettings& settings);

    [[nodiscard]] QQmlApplicationEngine& engine() { return m_engine; }

private:
    QQmlApplicationEngine m_engine;
    std::unique_ptr<ServiceStatus> m_serviceStatus;
};

}  // namespace pantalla

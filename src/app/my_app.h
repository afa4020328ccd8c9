#pragma once

#include "app/deployment_settings.h"
#include "app/service_status.h"
#include "services/api_service.h"

#include <QQmlApplicationEngine>

#include <memory>

namespace pantalla {

// The application: builds the content-service client and the holder registry
// around it, loads the root (the rotated home screen) and shows it full
// screen, or in a window when the deployment asks; tells the service manager,
// where there is one, once the screen is up.
class MyApp {
public:
    static constexpr auto kTitle = "Pantalla de Sala de Espera";

    MyApp() = default;
    ~MyApp();
    MyApp(const MyApp&) = delete;
    MyApp& operator=(const MyApp&) = delete;

    // Loads the root into a window. Returns false when the root cannot be built.
    bool start(const DeploymentSettings& settings);

    [[nodiscard]] QQmlApplicationEngine& engine() { return *m_engine; }

private:
    // Declared first, so it outlives the holder and the views the engine owns.
    std::unique_ptr<ApiService> m_service;
    std::unique_ptr<QQmlApplicationEngine> m_engine = std::make_unique<QQmlApplicationEngine>();
    std::unique_ptr<ServiceStatus> m_serviceStatus;
};

}  // namespace pantalla

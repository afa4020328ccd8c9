#pragma once

#include "app/deployment_settings.h"

#include <QQmlApplicationEngine>

namespace pantalla {

// The application: builds the root (the holder registry around the rotated home
// screen) and shows it full screen, or in a window when the deployment asks.
class MyApp {
public:
    static constexpr auto kTitle = "Pantalla de Sala de Espera";

    // Loads the root into a window. Returns false when the root cannot be built.
    bool start(const DeploymentSettings& settings);

    [[nodiscard]] QQmlApplicationEngine& engine() { return m_engine; }

private:
    QQmlApplicationEngine m_engine;
};

}  // namespace pantalla

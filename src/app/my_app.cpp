#include "app/my_app.h"

#include "app/assets.h"
#include "app/full_screen_window.h"
#include "platform/scheduler.h"

#include <QQuickWindow>

namespace pantalla {

bool MyApp::start(const DeploymentSettings& settings) {
    // Fonts first, so the views find "SuisseIntl" when they are built.
    Assets::loadFonts();
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pantalla/qml/Main.qml")));
    const auto roots = m_engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window == nullptr) {
        return false;
    }
    m_serviceStatus = std::make_unique<ServiceStatus>(Scheduler::current());
    m_serviceStatus->readyAfterFirstFrame(window);
    if (settings.windowSize) {
        window->resize(*settings.windowSize);
        window->show();
    } else {
        new FullScreenWindow(window);  // owned by the window
    }
    return true;
}

}  // namespace pantalla

#include "app/my_app.h"

#include "app/assets.h"
#include "app/full_screen_window.h"
#include "platform/scheduler.h"
#include "providers/display_provider.h"
#include "services/kept_display.h"

#include <QQuickWindow>

namespace pantalla {

MyApp::~MyApp() {
    m_serviceStatus.reset();
    m_engine.reset();
    DisplayProvider::setFactory({});
}

bool MyApp::start(const DeploymentSettings& settings) {
    CacheLimits cacheLimits;
    cacheLimits.maxBytes = settings.cacheLimitMegabytes * 1024 * 1024;
    m_service = std::make_unique<ApiService>(settings.addresses, cacheLimits);
    DisplayProvider::setFactory([service = m_service.get(), offlineStart = settings.offlineStart] {
        auto* provider = new DisplayProvider(service);
        if (offlineStart) {
            provider->keepLastDisplayAt(KeptDisplay::defaultPath());
        }
        return provider;
    });
    // Fonts first, so the views find "SuisseIntl" when they are built.
    Assets::loadFonts();
    m_engine->setInitialProperties({
        {QStringLiteral("title"), QString::fromUtf8(kTitle)},
        {QStringLiteral("pairingBaseUrl"), settings.addresses.pairingBaseUrl},
    });
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Pantalla/qml/Main.qml")));
    const auto roots = m_engine->rootObjects();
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

#include "app/my_app.h"

#include "app/assets.h"
#include "app/full_screen_window.h"
#include "platform/keep_awake.h"
#include "platform/scheduler.h"
#include "services/kept_display.h"

#include <QQuickWindow>

namespace pantalla {

// The views go first, then what they show, then the requests still under way
// (each ends as a failure that its caller hears of), then the services.
MyApp::~MyApp() {
    m_serviceStatus.reset();
    m_engine.reset();
    m_home.reset();
    m_holder.reset();
    m_network.reset();
    m_content.reset();
    m_media.reset();
}

bool MyApp::start(const DeploymentSettings& settings) {
    const ServiceAddresses& addresses = settings.addresses;
    CacheLimits cacheLimits;
    cacheLimits.maxBytes = settings.cacheLimitMegabytes * 1024 * 1024;
    m_network = std::make_unique<NetworkClient>();
    m_content = std::make_unique<ContentClient>(addresses.contentServiceBaseUrl, *m_network);
    m_media = std::make_unique<MediaStore>(addresses.mediaBaseUrl, cacheLimits, *m_network);
    m_holder = std::make_unique<DisplayProvider>(m_content.get(), m_media.get());
    if (settings.offlineStart) {
        m_holder->keepLastDisplayAt(KeptDisplay::defaultPath());
    }
    m_home = std::make_unique<HomeScreen>(*m_holder, addresses.pairingBaseUrl, keepDisplayAwake);
    // Fonts first, so the views find "SuisseIntl" when they are built.
    Assets::loadFonts();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QQmlEngine::setObjectOwnership(m_holder.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_home.get(), QQmlEngine::CppOwnership);
    m_engine->setInitialProperties({
        {QStringLiteral("title"), QString::fromUtf8(kTitle)},
        {QStringLiteral("holder"), QVariant::fromValue(m_holder.get())},
        {QStringLiteral("home"), QVariant::fromValue(m_home.get())},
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

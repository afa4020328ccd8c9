/*
 * Builds the services, the display holder, the home screen and the QML engine, each after the
 * objects it is given, then loads the root window and attaches the operator's outputs to it. A
 * failed load returns before any window or operator part exists, and the destructor copes with
 * such a half-built object. Teardown is written out by hand because reverse member order would
 * destroy the play report and its writer before the engine whose views report to them.
 */
#include "app/my_app.h"

#include "app/assets.h"
#include "app/full_screen_window.h"
#include "platform/keep_awake.h"
#include "platform/log_categories.h"
#include "platform/scheduler.h"
#include "platform/user_folders.h"
#include "platform/wall_clock.h"
#include "services/kept_display.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace pantalla {

// The views go first, then what they show, then the requests still under way
// (each ends as a failure that its caller hears of), then the services.
MyApp::~MyApp() {
    // The play report exists from construction, so this needs no check even if start never ran. It
    // comes before any view is destroyed, so turns that end during teardown find it already told.
    m_plays->setStopping();
    // The picture server was built on the window, which the engine owns, so it must go before the
    // engine does.
    m_pictures.reset();
    if (m_status) {
        m_status->stop();
    }
    m_serviceStatus.reset();
    m_engine.reset();
    m_playRecords.reset();  // after the sections' last turns, before the disk worker goes
    m_status.reset();
    m_home.reset();
    m_holder.reset();
    m_network.reset();
    m_content.reset();
    m_media.reset();
}

bool MyApp::start(const DeploymentSettings& settings) {
    const ServiceAddresses& addresses = settings.addresses;
    CacheLimits cacheLimits;
    // The setting is already 64-bit, so the product does not overflow: the default 4096 becomes
    // 4294967296 bytes.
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
    // Both objects belong to a unique_ptr here; without this mark the QML engine could come to
    // treat them as its own and delete them a second time.
    QQmlEngine::setObjectOwnership(m_holder.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_home.get(), QQmlEngine::CppOwnership);
    // Initial properties reach only root objects created afterwards, so they must be set before
    // load.
    m_engine->setInitialProperties({
        {QStringLiteral("title"), QString::fromUtf8(kTitle)},
        {QStringLiteral("holder"), QVariant::fromValue(m_holder.get())},
        {QStringLiteral("home"), QVariant::fromValue(m_home.get())},
        {QStringLiteral("plays"), QVariant::fromValue(m_plays.get())},
    });
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Pantalla/qml/Main.qml")));
    const auto roots = m_engine->rootObjects();
    // A root that fails to load leaves the list empty, and one that is not a window fails the
    // cast; both end as null.
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window == nullptr) {
        return false;
    }
    m_serviceStatus = std::make_unique<ServiceStatus>(Scheduler::current());
    m_serviceStatus->readyAfterFirstFrame(window);
    serveOperator(settings, *window);
    if (settings.windowSize) {
        window->resize(*settings.windowSize);
        window->show();
    } else {
        new FullScreenWindow(window);  // owned by the window
    }
    return true;
}

QString MyApp::operatorFolder() {
    const QString runtime = userRuntimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pantalla");
}

void MyApp::serveOperator(const DeploymentSettings& settings, QQuickWindow& window) {
    if (settings.playsDays > 0) {
        m_playRecords = std::make_unique<PlayRecordWriter>(
            PlayRecords::defaultFolder(), settings.playsDays, m_media->disk().housekeeping());
        // The lambda holds a bare pointer, and the connection lasts as long as m_plays, which
        // outlives the writer. No turn may end after ~MyApp resets m_playRecords, which is why the
        // engine has to be destroyed first.
        QObject::connect(
            m_plays.get(), &PlayReport::turnEnded, m_plays.get(),
            [writer = m_playRecords.get()](const ShownTurn& turn) { writer->add(turn); });
    }
    const QString folder = operatorFolder();
    // An empty text means the folder is ready; anything else is the reason it is not.
    QString folderFailure = folder.isEmpty()
                                ? QStringLiteral("no hay carpeta de ejecución (XDG_RUNTIME_DIR)")
                                : makePrivateFolder(folder);
    if (!folderFailure.isEmpty()) {
        qCWarning(lcOperator).noquote()
            << QStringLiteral("sin archivo de estado ni capturas: %1").arg(folderFailure);
    }
    PlayerFigures figures;
    const bool software = QQuickWindow::sceneGraphBackend() == QLatin1StringView("software") ||
                          QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
    figures.renderer = software ? QStringLiteral("software") : QStringLiteral("gpu");
    figures.version = QStringLiteral(PANTALLA_VERSION);
    figures.startedAt = WallClock::now();
    figures.processId = QCoreApplication::applicationPid();
    StatusReport::Files files;
    // Without the folder the status path stays empty and no picture socket is opened, but the
    // metrics file has a path of its own and is unaffected.
    files.status = folderFailure.isEmpty() ? folder + QStringLiteral("/status.json") : QString();
    files.metrics = settings.metricsFile;
    m_status = std::make_unique<StatusReport>(*m_home, *m_holder, *m_media, *m_plays, files,
                                              std::move(figures));
    if (folderFailure.isEmpty()) {
        m_pictures = std::make_unique<ScreenPictureServer>(window);
        if (const QString failure = m_pictures->listen(folder + QStringLiteral("/screen.socket"));
            !failure.isEmpty()) {
            qCWarning(lcOperator).noquote() << failure;
            // A server that cannot listen is dropped, and start still succeeds.
            m_pictures.reset();
        }
    }
}

}  // namespace pantalla

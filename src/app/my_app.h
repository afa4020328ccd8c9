#pragma once

#include "app/deployment_settings.h"
#include "app/screen_picture_server.h"
#include "app/service_status.h"
#include "app/status_report.h"
#include "providers/display_provider.h"
#include "screens/home_screen.h"
#include "services/content_client.h"
#include "services/media_store.h"
#include "services/network_client.h"
#include "services/play_records.h"
#include "widgets/play_report.h"

#include <QQmlApplicationEngine>

#include <memory>

namespace pantalla {

// The application, and the one place where its objects meet: it builds the
// network client, the content client and the media store over it, the display
// holder, the home screen's controller and the platform services, hands the
// holder and the controller to the root (the rotated home screen) and shows it
// full screen, or in a window when the deployment asks; tells the service
// manager, where there is one, once the screen is up; and serves the operator:
// the play records, the status and metrics files, the picture of the screen.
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
    [[nodiscard]] DisplayProvider* holder() const { return m_holder.get(); }
    [[nodiscard]] HomeScreen* home() const { return m_home.get(); }

    // The folder of the status file and the picture socket: $XDG_RUNTIME_DIR/pantalla.
    [[nodiscard]] static QString operatorFolder();

private:
    // The play records, status, metrics and picture socket; each that cannot
    // be had is said in one line, and the screen plays on without it.
    void serveOperator(const DeploymentSettings& settings, QQuickWindow& window);

    // In the order they are built; ~MyApp takes them down views first.
    std::unique_ptr<NetworkClient> m_network;
    std::unique_ptr<ContentClient> m_content;
    std::unique_ptr<MediaStore> m_media;
    std::unique_ptr<DisplayProvider> m_holder;
    std::unique_ptr<HomeScreen> m_home;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<ServiceStatus> m_serviceStatus;
    std::unique_ptr<PlayReport> m_plays = std::make_unique<PlayReport>();
    std::unique_ptr<PlayRecordWriter> m_playRecords;
    std::unique_ptr<StatusReport> m_status;
    std::unique_ptr<ScreenPictureServer> m_pictures;
};

}  // namespace pantalla

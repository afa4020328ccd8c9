/*
 * Starts the player: reads the settings, prepares Qt, picks the renderer, sets up video, then
 * starts MyApp and runs the event loop. The process ends with 2 for bad settings, 1 when video or
 * the app fails to start, and otherwise with the event loop's own code. Each return from the video
 * step onwards flushes the diagnostic log first.
 */
#include "app/deployment_settings.h"
#include "app/my_app.h"
#include "app/renderer_choice.h"
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "platform/message_handler.h"
#include "platform/termination_signals.h"
#include "platform/video_backend.h"
#include "platform/window_system.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>

#include <cstdio>

// A statically linked QML plugin must be imported by name, or the linker may drop it.
Q_IMPORT_QML_PLUGIN(PantallaPlugin)

int main(int argc, char* argv[]) {
    using namespace pantalla;

    // Settings first: a bad value stops the start before any window exists.
    DeploymentSettings settings;
    try {
        settings = DeploymentSettings::fromEnvironment(QProcessEnvironment::systemEnvironment());
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "pantalla: %s\n", error.what());
        return 2;
    }

    // Qt reads this variable while QGuiApplication is constructed, so it must be set before that.
    // An empty answer leaves the environment as it is.
    if (const QByteArray platform = preferredQtPlatform(QProcessEnvironment::systemEnvironment());
        !platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    QGuiApplication application(argc, argv);
    installMessageHandler();
    quitOnTerminationSignals();
    QGuiApplication::setApplicationName(QStringLiteral("pantalla"));
    QGuiApplication::setOrganizationName(QStringLiteral("pantalla"));

    // The scene graph is chosen once, before the first window.
    const RendererChoice renderer = chooseRenderer(settings.renderer, probeOpenGl);
    applyRenderer(renderer);
    qCInfo(lcPlayer).noquote() << renderer.line;

    if (const QString failure = initVideoBackend(); !failure.isEmpty()) {
        qCCritical(lcPlayer).noquote() << failure;
        DiagnosticLog::instance().flush();
        return 1;
    }

    // Declared after the application object, so it is destroyed before it.
    MyApp app;
    if (!app.start(settings)) {
        qCCritical(lcPlayer).noquote() << "No se pudo construir la pantalla principal";
        DiagnosticLog::instance().flush();
        return 1;
    }
    const int exitCode = QGuiApplication::exec();
    DiagnosticLog::instance().flush();
    return exitCode;
}

#include "platform/video_backend.h"

#ifdef PANTALLA_VIDEO_START_GRACE
#include "platform/video_start_grace.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QPluginLoader>

#include <algorithm>

namespace pantalla {

namespace {

// The backend QtMultimedia itself picks when QT_MEDIA_BACKEND names none.
#ifdef Q_OS_WIN
const QString kDefaultBackend = QStringLiteral("windows");
#else
const QString kDefaultBackend = QStringLiteral("gstreamer");
#endif

struct BackendPlugin {
    QString file;
    QJsonArray keys;
};

// The backend plugins installed, the one QtMultimedia will use first: loading a
// plugin loads its media libraries too, and those of an unused one cost the
// start several tens of milliseconds.
QList<BackendPlugin> backendPlugins(const QString& preferred) {
    QList<BackendPlugin> found;
    for (const QString& libraryPath : QCoreApplication::libraryPaths()) {
        const QDir folder(libraryPath + QStringLiteral("/multimedia"));
        for (const QString& file : folder.entryList(QDir::Files)) {
            const QPluginLoader plugin(folder.filePath(file));
            const QJsonArray keys = plugin.metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            if (!keys.isEmpty()) {
                found.append({folder.filePath(file), keys});
            }
        }
    }
    std::stable_partition(found.begin(), found.end(), [&](const BackendPlugin& plugin) {
        return plugin.keys.contains(preferred);
    });
    return found;
}

// QtMultimedia aborts the process when it finds no backend, so the plugin is
// looked for and loaded here first: a missing one becomes a clear notice.
// QT_MEDIA_BACKEND names the backend wanted; without it QtMultimedia's own
// choice is tried first, then any other.
QString loadBackendPlugin() {
    const QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    QStringList tried;
    for (const BackendPlugin& candidate :
         backendPlugins(wanted.isEmpty() ? kDefaultBackend : wanted)) {
        if (!wanted.isEmpty() && !candidate.keys.contains(wanted)) {
            continue;
        }
        QPluginLoader plugin(candidate.file);
        if (plugin.load()) {
            return {};
        }
        tried.append(plugin.errorString());
    }
    const QString which = wanted.isEmpty() ? QStringLiteral("ninguno") : wanted;
    return QStringLiteral("Error: no se pudo cargar el motor de vídeo (%1)%2")
        .arg(which,
             tried.isEmpty() ? QString() : QStringLiteral(": ") + tried.join(QStringLiteral("; ")));
}

QString probePlayer() {
    const QMediaPlayer probe;
    if (probe.isAvailable()) {
#ifdef PANTALLA_VIDEO_START_GRACE
        installVideoStartGrace();  // the backend has initialised GStreamer by now
#endif
        return {};
    }
    return QStringLiteral("Error: el motor de vídeo no puede reproducir: %1")
        .arg(probe.errorString());
}

}  // namespace

QString initVideoBackend() {
    static const QString failure = [] {
        const QString pluginFailure = loadBackendPlugin();
        return pluginFailure.isEmpty() ? probePlayer() : pluginFailure;
    }();
    return failure;
}

}  // namespace pantalla

#include "platform/video_backend.h"

#include <QMediaPlayer>

namespace pantalla {

QString initVideoBackend() {
    // Creating a player makes QtMultimedia load its platform backend; a player
    // that reports itself unavailable means no backend could be loaded.
    static const QString failure = [] {
        const QMediaPlayer probe;
        return probe.isAvailable()
                   ? QString()
                   : QStringLiteral("No se pudo cargar el motor de vídeo (QtMultimedia): %1")
                         .arg(probe.errorString().isEmpty() ? QStringLiteral("sin backend")
                                                            : probe.errorString());
    }();
    return failure;
}

}  // namespace pantalla

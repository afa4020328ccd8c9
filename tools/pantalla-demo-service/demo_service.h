#pragma once

#include "media_library.h"
#include "pairing_register.h"
#include "sample_document.h"

#include <QElapsedTimer>
#include <QHttpServer>

#include <chrono>
#include <optional>

namespace pantalla::demo {

// The HTTP face of the demo: the content service, the media store and the
// pairing page that the player's default addresses point at.
//
//   GET  /device/<id>/devices   404 until <id> is paired, then the sample document
//                               (with `varyEvery`, its next variant each time that passes)
//   GET  /device/<id>/new       a page with a button that pairs <id>
//   POST /device/<id>/new       pairs <id>
//   GET  /media/<name>          a picture or the video of the library (ETag; 304 for
//                               an If-None-Match that names the current one)
class DemoService {
public:
    DemoService(PairingRegister& pairing, const MediaLibrary& media, Orientation orientation,
                std::optional<std::chrono::milliseconds> varyEvery = std::nullopt);

    // The port listened on (one is chosen when `port` is 0), or 0 on failure.
    quint16 listen(quint16 port);

private:
    QHttpServerResponse devices(const QString& id);
    QHttpServerResponse pairingPage(const QString& id, QHttpServerRequest::Method method);
    QHttpServerResponse mediaFile(const QString& name, const QByteArray& heldTag) const;
    [[nodiscard]] Variant currentVariant() const;

    PairingRegister& m_pairing;
    const MediaLibrary& m_media;
    Orientation m_orientation;
    std::optional<std::chrono::milliseconds> m_varyEvery;
    QElapsedTimer m_sinceStart;
    QHttpServer m_server;
};

}  // namespace pantalla::demo

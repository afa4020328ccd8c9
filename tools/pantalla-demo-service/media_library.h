#pragma once

#include "drawn_words.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace pantalla::demo {

// The media the demo service hands out, drawn by the service itself: a few
// pictures made at every start, and a short video encoded once with ffmpeg and
// kept in a cache folder.
class MediaLibrary {
public:
    static inline const QString kWelcome = QStringLiteral("bienvenida.png");
    static inline const QString kOpeningHours = QStringLiteral("horario.png");
    static inline const QString kQuiet = QStringLiteral("silencio.png");
    static inline const QString kTurn = QStringLiteral("turno.png");
    static inline const QString kStrip = QStringLiteral("franja.png");
    static inline const QString kVideo = QStringLiteral("demostracion.mp4");

    struct Item {
        QByteArray mimeType;
        QByteArray content;
    };

    // Draws the pictures and finds or makes the video in `cacheFolder`. Without
    // ffmpeg the library has no video and says so on standard error.
    explicit MediaLibrary(const QString& cacheFolder);

    [[nodiscard]] std::optional<Item> find(const QString& name) const;

    // Where the picture `name` has its words; none for the video (see
    // demoVideoWords) and names the library does not hold.
    [[nodiscard]] static std::optional<DrawnWords> pictureWords(const QString& name);

    // The media names the service accepts in addresses: one plain file name.
    [[nodiscard]] static bool isValidName(const QString& name);

private:
    QHash<QString, Item> m_items;
};

}  // namespace pantalla::demo

#pragma once

#include "models/playlist.h"

#include <QMetaType>
#include <QObject>

#include <memory>

namespace pantalla {

// A section's playlist as it travels from the canvas to its player through QML.
// The playlist is shared, so the player keeps it after a newer display came.
class PlaylistRef {
    Q_GADGET

public:
    std::shared_ptr<const Playlist> playlist;

    friend bool operator==(const PlaylistRef&, const PlaylistRef&) = default;
};

}  // namespace pantalla

Q_DECLARE_METATYPE(pantalla::PlaylistRef)

#pragma once

#include "models/playlist.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace pantalla {

// A rectangle of the template, in the template's own units, with its playlist.
struct TemplateSection {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Shared: a section player keeps playing it after a newer display arrived.
    std::shared_ptr<Playlist> playlist;
    // The document's name for the section, which the play records carry.
    QString id;

    static TemplateSection fromJson(const ObjectReader& object);
};

}  // namespace pantalla

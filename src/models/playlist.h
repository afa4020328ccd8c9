#pragma once

#include "models/element.h"
#include "models/overlay.h"

#include <cstdint>
#include <vector>

namespace pantalla {

// What one section plays: its elements in turn, and the text overlays over them.
struct Playlist {
    std::vector<ElementItem> elements;
    std::vector<OverlaySignage> overlays;
    std::int64_t totalDuration = 0;  // seconds of one cycle: the sum of the durations

    static Playlist fromJson(const ObjectReader& object);
};

}  // namespace pantalla

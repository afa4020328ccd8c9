#include "models/playlist.h"

#include "models/object_reader.h"

namespace pantalla {

namespace {

// Signed 64-bit sum that wraps around instead of overflowing: a document with
// absurd durations is taken as it is, never undefined behaviour.
std::int64_t sumOfDurations(const std::vector<ElementItem>& elements) {
    std::uint64_t sum = 0;
    for (const auto& element : elements) {
        sum += static_cast<std::uint64_t>(element.durationSeconds);
    }
    return static_cast<std::int64_t>(sum);
}

}  // namespace

Playlist Playlist::fromJson(const ObjectReader& object) {
    Playlist playlist;
    for (const auto& element : object.objects("elements")) {
        playlist.elements.push_back(ElementItem::fromJson(element));
    }
    for (const auto& overlay : object.objects("overlays")) {
        playlist.overlays.push_back(OverlaySignage::fromJson(overlay));
    }
    playlist.totalDuration = sumOfDurations(playlist.elements);
    (void)object.text("id");
    (void)object.flag("active", true);
    return playlist;
}

}  // namespace pantalla

/*
 * Builds display records from the inside out: elements go into a playlist, a playlist into a
 * section, sections into a display. Parts are taken by value and moved into place. Playlists and
 * displays come as shared pointers, so a test can keep hold of one that it has also put into a
 * larger record.
 */
#pragma once

#include "models/display.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace pantalla::test {

// Records written directly in a test, as the parser would have built them.

inline ElementItem element(ElementType type, std::int64_t seconds,
                           std::optional<QString> localPath = {}, QString value = {}) {
    return ElementItem{type, std::move(value), seconds, std::move(localPath), {}};
}

// A playlist of `elements`; its total is their sum unless `total` is given.
inline std::shared_ptr<Playlist> playlistOf(std::vector<ElementItem> elements,
                                            std::vector<OverlaySignage> overlays = {},
                                            std::optional<std::int64_t> total = {}) {
    auto playlist = std::make_shared<Playlist>();
    playlist->totalDuration = 0;
    // The sum is taken before `elements` is moved away below. Items of 10 and 5 seconds give 15.
    for (const auto& item : elements) {
        playlist->totalDuration += item.durationSeconds;
    }
    // Being optional, `total` can also force a total of 0 or one that disagrees with the elements.
    if (total) {
        playlist->totalDuration = *total;
    }
    playlist->elements = std::move(elements);
    playlist->overlays = std::move(overlays);
    return playlist;
}

// The default playlist is made anew on each call, so sections left without one get an empty
// playlist of their own, not a null or shared one.
inline TemplateSection section(std::int64_t x, std::int64_t y, std::int64_t width,
                               std::int64_t height,
                               std::shared_ptr<Playlist> playlist = playlistOf({})) {
    return TemplateSection{x, y, width, height, std::move(playlist), {}};
}

inline std::shared_ptr<Display> displayOf(std::vector<TemplateSection> sections,
                                          bool vertical = false) {
    auto display = std::make_shared<Display>();
    display->template_.isVertical = vertical;
    display->template_.sections = std::move(sections);
    return display;
}

}  // namespace pantalla::test

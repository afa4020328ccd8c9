#pragma once

#include "models/display.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace pantalla::check {

// Where in the document a warning points: the template, a section, its playlist,
// or one of the playlist's elements or overlays (by index).
struct WarningPlace {
    enum class Part { Template, Section, Playlist, Element, Overlay };
    Part part = Part::Template;
    std::size_t section = 0;
    std::size_t index = 0;  // of the element or the overlay
};

// Something of an accepted document that will not look as its author meant.
struct DocumentWarning {
    WarningPlace place;
    QString text;
};

// What the player will show differently from what the document seems to ask, in
// document order. Every rule asks the player's own code how it plays the records.
[[nodiscard]] std::vector<DocumentWarning> documentWarnings(const Display& display);

// The place as a path into the document, with the ids `document` gives the
// section and the element or overlay: template.sections[0].playlist.overlays[1]
// (section "s-1", overlay "o-2").
[[nodiscard]] QString describePlace(const WarningPlace& place, const nlohmann::json& document);

}  // namespace pantalla::check

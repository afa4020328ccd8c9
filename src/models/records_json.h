#pragma once

#include "models/display.h"

#include <nlohmann/json.hpp>

namespace pantalla {

// The records as JSON, with their field names ("isVertical", "durationSeconds", ...),
// for people who check what the player reads from a document.
[[nodiscard]] nlohmann::ordered_json toJson(const Display& display);

}  // namespace pantalla

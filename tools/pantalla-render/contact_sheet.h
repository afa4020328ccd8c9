#pragma once

#include "models/display.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace pantalla::render {

// One frame of a contact sheet: what the screen shows at `second`.
struct SheetFrame {
    std::int64_t second = 0;
    QImage image;
};

// The last second of one cycle of the longest section: where a contact sheet ends.
[[nodiscard]] std::int64_t lastCycleSecondOf(const Display& display);

// The frames on one page, in rows of `columns`, each scaled to `frameWidth`
// pixels wide with its second written under it ("12 s").
[[nodiscard]] QImage contactSheet(const std::vector<SheetFrame>& frames, int frameWidth = 384,
                                  int columns = 4);

}  // namespace pantalla::render

#pragma once

#include "models/template_section.h"

#include <vector>

namespace pantalla {

// The layout of a display: its sections and whether the screen stands on its side.
struct Template {
    bool isVertical = false;
    std::vector<TemplateSection> sections;  // in document order

    static Template fromJson(const ObjectReader& object);
};

}  // namespace pantalla

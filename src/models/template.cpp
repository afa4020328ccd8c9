#include "models/template.h"

#include "models/object_reader.h"

namespace pantalla {

Template Template::fromJson(const ObjectReader& object) {
    Template result;
    (void)object.text("id");
    (void)object.text("name");
    for (const auto& section : object.objects("sections")) {
        result.sections.push_back(TemplateSection::fromJson(section));
    }
    // Only the JSON literal true turns the screen; 1, "true" and null do not.
    const auto* vertical = object.any("is_vertical");
    result.isVertical = vertical != nullptr && vertical->is_boolean() && vertical->get<bool>();
    return result;
}

}  // namespace pantalla

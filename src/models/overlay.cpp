/*
 * Reads one text overlay from its JSON object. Style flags default to off and is_active to on when
 * absent or null, while the other keys are required. Values are stored unchecked beyond their
 * kind: start may exceed end, and colours stay plain text.
 */
#include "models/overlay.h"

#include "models/object_reader.h"

namespace pantalla {

OverlaySignage OverlaySignage::fromJson(const ObjectReader& object) {
    OverlaySignage overlay;
    (void)object.text("id");
    overlay.text = object.text("text");
    overlay.start = object.integer("start");
    overlay.end = object.integer("end");
    // Positions may also be written as strings, so "50.5" reads as 50.5.
    overlay.x = object.decimal("x");
    overlay.y = object.decimal("y");
    overlay.fontSize = object.integer("font_size");
    overlay.fontFamily = object.text("font_family");
    overlay.bold = object.flag("bold", false);
    overlay.italic = object.flag("italic", false);
    overlay.strike = object.flag("strike", false);
    overlay.color = object.text("color");
    overlay.backgroundColor = object.text("background_color");
    (void)object.text("transition");
    overlay.isActive = object.flag("is_active", true);
    return overlay;
}

}  // namespace pantalla

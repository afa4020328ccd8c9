/*
 * Reads one section: its id, its rectangle in whole numbers and its playlist. "position" must be
 * an integer although its value is dropped, and any failure inside the playlist fails the section.
 */
#include "models/template_section.h"

#include "models/object_reader.h"

namespace pantalla {

TemplateSection TemplateSection::fromJson(const ObjectReader& object) {
    TemplateSection section;
    section.id = object.text("id");
    section.x = object.integer("x");
    section.y = object.integer("y");
    section.width = object.integer("width");
    section.height = object.integer("height");
    (void)object.integer("position");
    (void)object.flag("active", true);
    section.playlist = std::make_shared<Playlist>(Playlist::fromJson(object.object("playlist")));
    return section;
}

}  // namespace pantalla

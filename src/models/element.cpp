/*
 * Reads one playlist entry from the document and names element types as text. The type code never
 * fails a document, while a missing "id", "value" or "duration_in_secs" throws from the reader.
 */
#include "models/element.h"

#include "models/object_reader.h"

namespace pantalla {

namespace {

// Codes 0 to 3 by numeric value (so 1.0 is a video); anything else is a picture.
ElementType typeFromCode(const nlohmann::json* code) {
    if (code == nullptr || !code->is_number()) {
        return ElementType::picture;
    }
    // Integers and reals are compared alike as doubles: 2 and 2.0 both give a clock, while 1.5,
    // like the string "1", gives a picture.
    const double number = code->get<double>();
    if (number == 1.0) {
        return ElementType::video;
    }
    if (number == 2.0) {
        return ElementType::clock;
    }
    if (number == 3.0) {
        return ElementType::weather;
    }
    return ElementType::picture;
}

}  // namespace

// Picture leaves the switch and shares the last return, so a value outside the enumeration is
// named "picture" too.
QString elementTypeName(ElementType type) {
    switch (type) {
        case ElementType::video:
            return QStringLiteral("video");
        case ElementType::clock:
            return QStringLiteral("clock");
        case ElementType::weather:
            return QStringLiteral("weather");
        case ElementType::picture:
            break;
    }
    return QStringLiteral("picture");
}

QString toString(ElementType type) {
    return QStringLiteral("ElementType.") + elementTypeName(type);
}

ElementItem ElementItem::fromJson(const ObjectReader& object) {
    ElementItem item;
    item.type = typeFromCode(object.any("playlist_element_type"));
    item.id = object.text("id");
    (void)object.textOrNone("name");
    item.value = object.text("value");
    // Any 64-bit integer is accepted here, zero and negatives included. localPath stays unset.
    item.durationSeconds = object.integer("duration_in_secs");
    (void)object.flag("active", true);
    return item;
}

bool hasMediaFile(const ElementItem& element) {
    return element.type == ElementType::picture || element.type == ElementType::video;
}

}  // namespace pantalla

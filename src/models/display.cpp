/*
 * Turns display document text into a Display by parsing it, wrapping the root in an ObjectReader
 * and reading its template. Keys read into nothing are still checked, so a missing "name" fails
 * the document.
 */
#include "models/display.h"

#include "models/json_text.h"
#include "models/object_reader.h"

namespace pantalla {

Display Display::fromJson(const ObjectReader& object) {
    Display display;
    (void)object.text("id");
    (void)object.text("name");
    (void)object.flag("active", true);
    (void)object.text("template_id");
    display.template_ = Template::fromJson(object.object("template"));
    return display;
}

Display Display::fromJson(const nlohmann::json& document) {
    return fromJson(ObjectReader(document, {}));
}

// The parsed JSON is a temporary that outlives the readers pointing into it.
Display parseDisplayDocument(const QByteArray& utf8) {
    return Display::fromJson(
        parseJsonText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

}  // namespace pantalla

#include "models/display.h"

#include "models/object_reader.h"
#include "models/parse_error.h"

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

Display parseDisplayDocument(const QByteArray& utf8) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(utf8.cbegin(), utf8.cend());
    } catch (const nlohmann::json::parse_error& error) {
        throw ParseError(ParseError::Kind::Format, "document",
                         std::string("not valid JSON (") + error.what() + ")");
    }
    return Display::fromJson(document);
}

}  // namespace pantalla

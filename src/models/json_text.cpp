#include "models/json_text.h"

#include "models/parse_error.h"

#include <string>

namespace pantalla {

nlohmann::json parseJsonText(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    // The depth is how many containers enclose the one that starts; the parser
    // itself keeps its levels on the heap, so refusing here is in time.
    const auto boundedNesting = [](int depth, Event event, nlohmann::json& /*value*/) {
        if ((event == Event::object_start || event == Event::array_start) &&
            depth >= kMaxJsonNesting) {
            throw ParseError(
                ParseError::Kind::Format, "document",
                "nested more than " + std::to_string(kMaxJsonNesting) + " levels deep");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), boundedNesting);
    } catch (const nlohmann::json::exception& error) {
        // Bad syntax, and also a number beyond a double's range (out_of_range).
        throw ParseError(ParseError::Kind::Format, "document",
                         std::string("not valid JSON (") + error.what() + ")");
    }
}

}  // namespace pantalla

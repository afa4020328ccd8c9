// The bytes are the body the content service sends for a display document. The
// only way to refuse one is a ParseError; any other exception, a crash or a
// sanitizer report is a fault. Whatever JSON is accepted must survive being
// copied, compared and printed (each recurses once per level of nesting), and
// an accepted display must print as records, as pantalla-check prints it.

#include "models/display.h"
#include "models/json_text.h"
#include "models/object_reader.h"
#include "models/parse_error.h"
#include "models/records_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer names its entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        const nlohmann::json document = pantalla::parseJsonText(body);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test
        const nlohmann::json copy = document;
        if (copy != document) {
            std::abort();  // JSON text holds no NaN, so a copy is equal
        }
        (void)copy.dump();
        const pantalla::Display display = pantalla::Display::fromJson(copy);
        for (const auto& section : display.template_.sections) {
            if (!section.playlist) {
                std::abort();  // every accepted section carries its playlist
            }
        }
        (void)pantalla::toJson(display).dump();
    } catch (const pantalla::ParseError&) {
    }
    return 0;
}

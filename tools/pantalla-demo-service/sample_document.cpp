/*
 * Builds the demo display document as JSON text. sampleDocument settles the orientation, then
 * sectionsOf lays out the sections through a fresh DocumentWriter and, for the shortened and split
 * forms, edits the finished JSON. The writer's counters supply the identifiers, so the order of
 * its calls decides them, and equal arguments give equal text. What those edits leave alone keeps
 * the identifiers it has in the full sample.
 */
#include "sample_document.h"

#include "media_library.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace pantalla::demo {

namespace {

using Json = nlohmann::ordered_json;

// The number itself is written as playlist_element_type, so changing a value here changes what the
// document says.
enum Code { picture = 0, video = 1, clock = 2, weather = 3 };

// Pixels of the whole screen, measured from its top left corner. The layouts fill a box by
// position, so the order of the fields matters.
struct Box {
    int x, y, width, height;
};

// The window runs from second start to second end of the section's loop, both included: over a 10
// s clock and a 10 s weather tile the captions take 0 to 9 and 10 to 19. x and y are relative to
// the section, not pixels. The layouts name the fields they set, and C++ wants those names in the
// order declared here.
struct Overlay {
    std::string text;
    int start, end;
    double x, y;
    int fontSize;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    std::string color = "#FFFFFF";
    std::string background = "#0B1D2ECC";
    bool active = true;
};

// Numbers run through the whole document, not per section: the horizontal layout's first section
// takes e-1 to e-3, so its clock is e-4. Elements and overlays count separately, because C++
// leaves open which of section's two list arguments is built first; inside each braced list the
// order is left to right.
class DocumentWriter {
public:
    // The value is a media key, or empty for the clock and the weather tile, whose name then
    // becomes null while the value stays an empty string.
    Json element(Code code, const std::string& value, int seconds) {
        return {{"playlist_element_type", code},
                {"id", "e-" + std::to_string(++m_elements)},
                {"name", value.empty() ? Json(nullptr) : Json(value)},
                {"value", value},
                {"duration_in_secs", seconds}};
    }

    // An inactive overlay is written out like the others, with is_active false, so hiding it is
    // left to the screen.
    Json overlay(const Overlay& o) {
        return {{"id", "o-" + std::to_string(++m_overlays)},
                {"text", o.text},
                {"start", o.start},
                {"end", o.end},
                {"x", o.x},
                {"y", o.y},
                {"font_size", o.fontSize},
                {"font_family", "DejaVu Sans"},
                {"bold", o.bold},
                {"italic", o.italic},
                {"strike", o.strike},
                {"color", o.color},
                {"background_color", o.background},
                {"transition", "none"},
                {"is_active", o.active}};
    }

    // nlohmann turns a braced list into an object when each item is a pair led by a string. The
    // two vectors are converted explicitly, so they stay arrays, even when empty.
    Json section(const Box& box, const std::vector<Json>& elements,
                 const std::vector<Json>& overlays) {
        // Taken once, as the section, its playlist and its position share the number; positions
        // therefore start at 1.
        const int number = ++m_sections;
        return {{"id", "s-" + std::to_string(number)},
                {"x", box.x},
                {"y", box.y},
                {"width", box.width},
                {"height", box.height},
                {"position", number},
                {"active", true},
                {"playlist",
                 {{"id", "p-" + std::to_string(number)},
                  {"active", true},
                  {"elements", Json(elements)},
                  {"overlays", Json(overlays)}}}};
    }

private:
    int m_elements = 0;
    int m_overlays = 0;
    int m_sections = 0;
};

// The media keys are QStrings, while the JSON strings here are UTF-8 std::strings.
std::string key(const QString& name) {
    return name.toStdString();
}

// 1920 x 1080: a large main area, clock and weather, notices, and a strip below.
// The overlays sit low in their sections, under the words the demo's pictures
// and video draw in their upper part and middle.
Json horizontalSections(DocumentWriter& w) {
    // The boxes fill the screen without gaps: 1280 + 640 = 1920 across, 360 + 360 = 720 down the
    // right side, and 720 + 360 = 1080 in all. shorten keeps the first two sections and splitLast
    // halves the last, so their order matters too.
    return Json::array({
        w.section({0, 0, 1280, 720},
                  {w.element(picture, key(MediaLibrary::kWelcome), 8),
                   w.element(video, key(MediaLibrary::kVideo), 5),
                   w.element(picture, key(MediaLibrary::kOpeningHours), 8)},
                  {w.overlay({.text = "¡Bienvenidos!",
                              .start = 0,
                              .end = 7,
                              .x = 50,
                              .y = 85,
                              .fontSize = 56,
                              .bold = true}),
                   w.overlay({.text = "Vídeo de demostración",
                              .start = 8,
                              .end = 13,
                              .x = 50,
                              .y = 88,
                              .fontSize = 36,
                              .italic = true}),
                   w.overlay({.text = "Antes: de 9:00 a 14:00",
                              .start = 14,
                              .end = 21,
                              .x = 50,
                              .y = 88,
                              .fontSize = 32,
                              .strike = true,
                              .color = "#FFD166"}),
                   w.overlay({.text = "Este aviso está desactivado",
                              .start = 0,
                              .end = 21,
                              .x = 50,
                              .y = 50,
                              .fontSize = 40,
                              .active = false})}),
        w.section(
            {1280, 0, 640, 360}, {w.element(clock, "", 10), w.element(weather, "", 10)},
            {w.overlay(
                 {.text = "Hora local", .start = 0, .end = 9, .x = 50, .y = 15, .fontSize = 24}),
             w.overlay({.text = "El tiempo hoy",
                        .start = 10,
                        .end = 19,
                        .x = 50,
                        .y = 15,
                        .fontSize = 24})}),
        w.section({1280, 360, 640, 360},
                  {w.element(picture, key(MediaLibrary::kQuiet), 7),
                   w.element(picture, key(MediaLibrary::kTurn), 7)},
                  {w.overlay({.text = "Turno A-42",
                              .start = 7,
                              .end = 13,
                              .x = 50,
                              .y = 82,
                              .fontSize = 40,
                              .bold = true,
                              .color = "#0B1D2E",
                              .background = "#FFD166E6"})}),
        w.section({0, 720, 1920, 360}, {w.element(picture, key(MediaLibrary::kStrip), 30)},
                  {w.overlay({.text = "Pantalla de demostración",
                              .start = 0,
                              .end = 14,
                              .x = 50,
                              .y = 90,
                              .fontSize = 30}),
                   w.overlay({.text = "Asigne su propio contenido en el servicio",
                              .start = 15,
                              .end = 29,
                              .x = 50,
                              .y = 90,
                              .fontSize = 30,
                              .italic = true})}),
    });
}

// 1080 x 1920, for a screen mounted on its side.
Json verticalSections(DocumentWriter& w) {
    // Heights add up to 608 + 400 + 912 = 1920, and the middle row to 540 + 540 = 1080. In the
    // last section the turn overlay starts at 15, after pictures of 8 and 7 seconds.
    return Json::array({
        w.section({0, 0, 1080, 608},
                  {w.element(video, key(MediaLibrary::kVideo), 5),
                   w.element(picture, key(MediaLibrary::kWelcome), 8)},
                  {w.overlay({.text = "¡Bienvenidos!",
                              .start = 6,
                              .end = 13,
                              .x = 50,
                              .y = 85,
                              .fontSize = 56,
                              .bold = true})}),
        w.section(
            {0, 608, 540, 400}, {w.element(clock, "", 15)},
            {w.overlay(
                {.text = "Hora local", .start = 0, .end = 14, .x = 50, .y = 15, .fontSize = 24})}),
        w.section({540, 608, 540, 400}, {w.element(weather, "", 15)},
                  {w.overlay({.text = "El tiempo hoy",
                              .start = 0,
                              .end = 14,
                              .x = 50,
                              .y = 15,
                              .fontSize = 24})}),
        w.section({0, 1008, 1080, 912},
                  {w.element(picture, key(MediaLibrary::kOpeningHours), 8),
                   w.element(picture, key(MediaLibrary::kQuiet), 7),
                   w.element(picture, key(MediaLibrary::kTurn), 7)},
                  {w.overlay({.text = "Turno A-42",
                              .start = 15,
                              .end = 21,
                              .x = 50,
                              .y = 82,
                              .fontSize = 40,
                              .bold = true,
                              .color = "#0B1D2E",
                              .background = "#FFD166E6"})}),
    });
}

// Cuts from the end, so the sections and elements that stay keep their places and identifiers.
// Overlays are not touched.
void shorten(Json& sections) {
    constexpr std::size_t kSections = 2;
    constexpr std::size_t kElements = 2;
    // Needs at least two sections, or the iterator would pass the end; both layouts have four.
    sections.erase(sections.begin() + kSections, sections.end());
    for (Json& section : sections) {
        Json& elements = section["playlist"]["elements"];
        // A section may hold a single element, such as the vertical layout's clock, and begin() +
        // 2 would then lie past its end.
        if (elements.size() > kElements) {
            elements.erase(elements.begin() + kElements, elements.end());
        }
    }
}

// The right half is a section of its own, with identifiers of its own.
void splitLast(Json& sections) {
    // A reference into the array, so narrowing it changes the document, while right is a full copy
    // that can be changed apart.
    Json& left = sections.back();
    Json right = left;
    // The right half takes the remainder, so no pixel is lost: 1920 splits into 960 and 960 with
    // the right at x = 960, and an odd 641 would split into 320 and 321.
    const int half = left["width"].get<int>() / 2;
    left["width"] = half;
    right["x"] = right["x"].get<int>() + half;
    right["width"] = right["width"].get<int>() - half;
    // The writer numbers positions from 1, so after four sections the new one is 5.
    right["position"] = sections.size() + 1;
    // The suffix keeps copies distinct from the writer's identifiers, which end in a number: s-4
    // becomes s-4-b.
    const auto renamed = [](Json& record) {
        record["id"] = record["id"].get<std::string>() + "-b";
    };
    renamed(right);
    renamed(right["playlist"]);
    for (Json& element : right["playlist"]["elements"]) {
        renamed(element);
    }
    for (Json& overlay : right["playlist"]["overlays"]) {
        renamed(overlay);
    }
    // Must come last: growing the array may move its sections and leave the reference left
    // dangling.
    sections.push_back(std::move(right));
}

// The new writer restarts the numbering at 1 for each document. A flipped variant arrives with its
// orientation already swapped and needs no edit here.
Json sectionsOf(Orientation orientation, Variant variant) {
    DocumentWriter writer;
    Json sections = orientation == Orientation::vertical ? verticalSections(writer)
                                                         : horizontalSections(writer);
    if (variant == Variant::shortened) {
        shorten(sections);
    } else if (variant == Variant::split) {
        splitLast(sections);
    }
    return sections;
}

}  // namespace

QByteArray sampleDocument(const QString& displayId, Orientation orientation, Variant variant) {
    // Swapped before anything is derived from it, so that the template identifier, its name, the
    // sections and is_vertical agree: horizontal flipped gives demo-vertical with is_vertical
    // true.
    if (variant == Variant::flipped) {
        orientation =
            orientation == Orientation::vertical ? Orientation::horizontal : Orientation::vertical;
    }
    const bool vertical = orientation == Orientation::vertical;
    const std::string templateId = vertical ? "demo-vertical" : "demo-horizontal";
    const Json document = {
        {"id", displayId.toStdString()},
        {"name", "Sala de espera (demostración)"},
        {"active", true},
        {"template_id", templateId},
        {"template",
         {{"id", templateId},
          {"name", vertical ? "Vertical de demostración" : "Horizontal de demostración"},
          {"sections", sectionsOf(orientation, variant)},
          {"is_vertical", vertical}}},
    };
    // ordered_json writes the keys in the order given above; the 2 is the indent per level.
    return QByteArray::fromStdString(document.dump(2));
}

}  // namespace pantalla::demo

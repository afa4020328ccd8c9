/*
 * Writes a Display back as JSON, going down from template to sections, playlists, elements and
 * overlays. The ordered JSON type keeps keys in the order written here. Ids and an element's
 * localPath are left out, so the result is not a full copy of the records.
 */
#include "models/records_json.h"

namespace pantalla {

namespace {

using Json = nlohmann::ordered_json;

// Declared ahead of listToJson because argument-dependent lookup does not search this unnamed
// namespace; without it, a list of sections would not compile.
Json toJson(const TemplateSection& section);

Json toJson(const ElementItem& element) {
    return {{"type", elementTypeName(element.type).toStdString()},
            {"value", element.value.toStdString()},
            {"durationSeconds", element.durationSeconds}};
}

Json toJson(const OverlaySignage& overlay) {
    return {{"text", overlay.text.toStdString()},
            {"start", overlay.start},
            {"end", overlay.end},
            {"x", overlay.x},
            {"y", overlay.y},
            {"fontSize", overlay.fontSize},
            {"fontFamily", overlay.fontFamily.toStdString()},
            {"bold", overlay.bold},
            {"italic", overlay.italic},
            {"strike", overlay.strike},
            {"color", overlay.color.toStdString()},
            {"backgroundColor", overlay.backgroundColor.toStdString()},
            {"isActive", overlay.isActive}};
}

template <typename T>
Json listToJson(const std::vector<T>& items) {
    // Starts as an explicit array so that an empty list prints as [] and not null.
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(toJson(item));
    }
    return list;
}

Json toJson(const Playlist& playlist) {
    return {{"totalDuration", playlist.totalDuration},
            {"elements", listToJson(playlist.elements)},
            {"overlays", listToJson(playlist.overlays)}};
}

// The playlist pointer is dereferenced unchecked, so it must be set, as TemplateSection::fromJson
// does.
Json toJson(const TemplateSection& section) {
    return {{"x", section.x},
            {"y", section.y},
            {"width", section.width},
            {"height", section.height},
            {"playlist", toJson(*section.playlist)}};
}

}  // namespace

nlohmann::ordered_json toJson(const Display& display) {
    return {{"template",
             {{"isVertical", display.template_.isVertical},
              {"sections", listToJson(display.template_.sections)}}}};
}

}  // namespace pantalla

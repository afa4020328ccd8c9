#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace pantalla {

class ObjectReader;

enum class ElementType { picture, video, clock, weather };

// "picture", "video", "clock" or "weather".
[[nodiscard]] QString elementTypeName(ElementType type);
// "ElementType." followed by the name.
[[nodiscard]] QString toString(ElementType type);

// One entry of a playlist: a picture, a video, a live clock or a weather tile.
struct ElementItem {
    ElementType type = ElementType::picture;
    QString value;  // the media key for pictures and videos
    std::int64_t durationSeconds = 0;
    // Path of the cached copy of the media; set by the media prefetch.
    std::optional<QString> localPath;
    // The document's name for the element, which the play records carry.
    QString id;

    static ElementItem fromJson(const ObjectReader& object);
};

// Pictures and videos play from a media file, downloaded by its `value`; clocks
// and weather tiles are drawn by the player.
[[nodiscard]] bool hasMediaFile(const ElementItem& element);

}  // namespace pantalla

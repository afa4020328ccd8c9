#pragma once

#include "models/overlay.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace pantalla {

// One text overlay as it is drawn: its text in its style, the box around it and
// where the box's top left corner lies within the section.
struct OverlayBox {
    QString text;
    QFont font;
    QColor color;
    QColor backgroundColor;
    QPointF topLeft;
    QSizeF size;  // the measured text plus the margins left and right

    friend bool operator==(const OverlayBox&, const OverlayBox&) = default;
};

// Inner margin of a box, left and right; none above or below. The views read
// both measures through OverlayStyle.
inline constexpr double kOverlayMargin = 5.0;
inline constexpr double kOverlayRadius = 8.0;  // of the box's rounded corners

// Shown while the overlay is active and the count of seconds lies in its window, both ends
// included.
[[nodiscard]] bool isOverlayVisible(const OverlaySignage& overlay, std::int64_t elapsedSeconds);
// The overlay's text style, apart from its colour.
[[nodiscard]] QFont overlayFont(const OverlaySignage& overlay);
// Width and height of `text` laid out left to right, breaking only at its line breaks.
[[nodiscard]] QSizeF measureText(const QString& text, const QFont& font);
// The point the overlay's box is centred on, `x` percent across and `y` percent
// down a `sectionSize` section; it may lie outside the section.
[[nodiscard]] QPointF overlayCentre(const OverlaySignage& overlay, QSizeF sectionSize);
// Top left corner of the box that centres `measured` on the overlay's point of a
// `sectionSize` section.
[[nodiscard]] QPointF overlayTopLeft(const OverlaySignage& overlay, QSizeF sectionSize,
                                     QSizeF measured);

// The boxes of the visible overlays, in list order. Each visible overlay writes
// its colour text and its background colour text to the console. An overlay
// whose colour cannot be read is left out and handed to `unreadable` with the
// failure's text; the others are drawn.
[[nodiscard]] std::vector<OverlayBox> buildOverlays(
    const std::vector<OverlaySignage>& overlays, QSizeF sectionSize, std::int64_t elapsedSeconds,
    const std::function<void(const QString& failure)>& unreadable);

}  // namespace pantalla

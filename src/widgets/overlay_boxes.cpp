/*
 * Turns a section's overlays into drawable boxes for one second of its cycle. buildOverlays skips
 * those outside their time window, then reads the colours, builds the font, measures the text and
 * centres the box on a point given in percent of the section. The measured text feeds both the
 * box's size and its corner, so a change to the margin has to enter both alike.
 */
#include "widgets/overlay_boxes.h"

#include "platform/log_categories.h"
#include "widgets/color_text.h"

#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace pantalla {

bool isOverlayVisible(const OverlaySignage& overlay, std::int64_t elapsedSeconds) {
    return overlay.isActive && overlay.start <= elapsedSeconds && elapsedSeconds <= overlay.end;
}

QFont overlayFont(const OverlaySignage& overlay) {
    QFont font;
    if (!overlay.fontFamily.isEmpty()) {
        font.setFamilies({overlay.fontFamily});
    }
    if (overlay.fontSize > 0) {
        // A pixel size must be positive, so 0 or less keeps the default font's size. The cap comes
        // before the narrowing from 64 bits, so a huge value cannot wrap.
        font.setPixelSize(static_cast<int>(std::min<std::int64_t>(overlay.fontSize, 4096)));
    }
    font.setWeight(overlay.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(overlay.italic);
    font.setStrikeOut(overlay.strike);
    return font;
}

// Laid out the way the view's text element lays it out: line breaks become line
// separators, and no line is wrapped.
QSizeF measureText(const QString& text, const QFont& font) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    double width = 0.0;
    double height = 0.0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line needs a width before it can be measured; this one is too large to constrain it,
        // and naturalTextWidth() then gives the text's own extent.
        line.setLineWidth(std::numeric_limits<int>::max() / 2.0);
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    layout.endLayout();
    return {width, height};
}

QPointF overlayCentre(const OverlaySignage& overlay, QSizeF sectionSize) {
    // With x 50 and y 25 in an 800 by 600 section the point is (400, 150).
    return {overlay.x / 100.0 * sectionSize.width(), overlay.y / 100.0 * sectionSize.height()};
}

QPointF overlayTopLeft(const OverlaySignage& overlay, QSizeF sectionSize, QSizeF measured) {
    const QPointF centre = overlayCentre(overlay, sectionSize);
    // Text of 100 by 20 centred on (400, 150) puts the corner at (345, 140); the box, 110 wide
    // with its margins, has its middle at 400 again.
    return {centre.x() - measured.width() / 2.0 - kOverlayMargin,
            centre.y() - measured.height() / 2.0};
}

std::vector<OverlayBox> buildOverlays(
    const std::vector<OverlaySignage>& overlays, QSizeF sectionSize, std::int64_t elapsedSeconds,
    const std::function<void(const QString& failure)>& unreadable) {
    std::vector<OverlayBox> boxes;
    for (const OverlaySignage& overlay : overlays) {
        if (!isOverlayVisible(overlay, elapsedSeconds)) {
            continue;
        }
        // Caught inside the loop, so a bad colour costs one overlay and not the rest; the box is
        // pushed last, so a half-built one never enters the list.
        try {
            OverlayBox box;
            box.text = overlay.text;
            box.color = parseColor(overlay.color);
            box.font = overlayFont(overlay);
            qCInfo(lcConsole).nospace().noquote() << overlay.color;
            qCInfo(lcConsole).nospace().noquote() << overlay.backgroundColor;
            const QSizeF measured = measureText(overlay.text, box.font);
            box.backgroundColor = parseColor(overlay.backgroundColor);
            box.size = QSizeF(measured.width() + 2 * kOverlayMargin, measured.height());
            box.topLeft = overlayTopLeft(overlay, sectionSize, measured);
            boxes.push_back(std::move(box));
        } catch (const ColorFormatError& failure) {
            unreadable(QString::fromStdString(failure.what()));
        }
    }
    return boxes;
}

}  // namespace pantalla

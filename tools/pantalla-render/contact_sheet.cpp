/*
 * Lays out frames in a grid of equal cells and finds the second at which a display's longest loop
 * ends. The first frame's shape sets the cell height, and frames of another shape are stretched to
 * it. Sheet size and drawing positions share the same cell sizes.
 */
#include "contact_sheet.h"

#include "widgets/section_cycle.h"

#include <QPainter>

#include <algorithm>

namespace pantalla::render {

namespace {

constexpr int kGap = 12;
constexpr int kLabelHeight = 32;
const QColor kPage(32, 32, 32);
const QColor kLabel(235, 235, 235);

}  // namespace

std::int64_t lastCycleSecondOf(const Display& display) {
    // Stays 0 when no section has a playlist.
    std::int64_t last = 0;
    for (const TemplateSection& section : display.template_.sections) {
        if (section.playlist) {
            last = std::max(last, lastCycleSecond(section.playlist->totalDuration));
        }
    }
    return last;
}

QImage contactSheet(const std::vector<SheetFrame>& frames, int frameWidth, int columns) {
    if (frames.empty()) {
        return {};
    }
    const QImage& first = frames.front().image;
    // A 1920 x 1080 frame at 384 wide gives 384 * 1080 / 1920 = 216; a null first image gives
    // square frames.
    const int frameHeight =
        first.width() > 0 ? std::max(1, frameWidth * first.height() / first.width()) : frameWidth;
    // Relies on the empty check above, since std::clamp needs an upper bound of at least 1 here.
    columns = std::clamp(columns, 1, static_cast<int>(frames.size()));
    // Rounds up: 10 frames in 4 columns take (10 + 3) / 4 = 3 rows.
    const int rows = static_cast<int>((frames.size() + columns - 1) / columns);
    const int cellWidth = frameWidth + kGap;
    const int cellHeight = frameHeight + kLabelHeight + kGap;

    QImage sheet(kGap + columns * cellWidth, kGap + rows * cellHeight, QImage::Format_RGB32);
    sheet.fill(kPage);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(kLabelHeight * 3 / 5);
    painter.setFont(font);
    painter.setPen(kLabel);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int x = kGap + static_cast<int>(i % columns) * cellWidth;
        const int y = kGap + static_cast<int>(i / columns) * cellHeight;
        painter.drawImage(QRect(x, y, frameWidth, frameHeight), frames[i].image);
        painter.drawText(QRect(x, y + frameHeight, frameWidth, kLabelHeight), Qt::AlignCenter,
                         QStringLiteral("%1 s").arg(frames[i].second));
    }
    return sheet;
}

}  // namespace pantalla::render

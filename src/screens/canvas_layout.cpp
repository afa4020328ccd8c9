/*
 * Turns a display's sections into screen rectangles and serves them as list rows. A new provider,
 * a change it reports or a new available size leads to rebuild, which computes the rectangles with
 * layoutSections and then updates the rows in place. m_rects and m_display must change in step,
 * because data() uses one row number for both the rectangle and the section.
 */
#include "screens/canvas_layout.h"

#include "models/display.h"
#include "widgets/playlist_ref.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pantalla {

namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// Sums and differences of the document's coordinates; none when they overflow.
std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    // The limit is moved to the other side so that the test itself cannot overflow: for a = kMost
    // - 2 and b = 3, a exceeds kMost - 3 and the answer is none.
    if ((b > 0 && a > kMost - b) || (b < 0 && a < kLeast - b)) {
        return std::nullopt;
    }
    return a + b;
}

std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) {
    // Subtracting a negative b can pass the top, a positive one the bottom. Testing here avoids
    // negating b, which has no valid result for kLeast.
    if ((b < 0 && a > kMost + b) || (b > 0 && a < kLeast + b)) {
        return std::nullopt;
    }
    return a - b;
}

}  // namespace

// Right and bottom edges are compared, not sizes: sections at x 10 (width 100) and x 110 (width
// 50) give minX 10 and maxRight 160.
std::optional<SectionBox> boundingBoxOf(const std::vector<TemplateSection>& sections) {
    if (sections.empty()) {
        return std::nullopt;
    }
    SectionBox box{sections.front().x, sections.front().y, 0, 0};
    std::optional<std::int64_t> maxRight = checkedAdd(sections.front().x, sections.front().width);
    std::optional<std::int64_t> maxBottom = checkedAdd(sections.front().y, sections.front().height);
    for (const TemplateSection& section : sections) {
        const auto right = checkedAdd(section.x, section.width);
        const auto bottom = checkedAdd(section.y, section.height);
        if (!right || !bottom || !maxRight || !maxBottom) {
            return std::nullopt;
        }
        box.minX = std::min(box.minX, section.x);
        box.minY = std::min(box.minY, section.y);
        maxRight = std::max(*maxRight, *right);
        maxBottom = std::max(*maxBottom, *bottom);
    }
    box.maxRight = *maxRight;
    box.maxBottom = *maxBottom;
    return box;
}

// Each axis is scaled by available size over box size. With a box from x 10 to 160 and 300
// available, a section at x 110 of width 50 lands at 100 / 150 * 300 = 200 with width 100. The
// result has one rectangle per section or none at all, which lets callers index both lists alike.
std::vector<QRectF> layoutSections(const std::vector<TemplateSection>& sections, QSizeF available) {
    const auto box = boundingBoxOf(sections);
    if (!box) {
        return {};
    }
    const auto width = checkedSub(box->maxRight, box->minX);
    const auto height = checkedSub(box->maxBottom, box->minY);
    if (!width || !height || *width <= 0 || *height <= 0) {
        return {};
    }
    std::vector<QRectF> rects;
    rects.reserve(sections.size());
    const auto boxWidth = static_cast<double>(*width);
    const auto boxHeight = static_cast<double>(*height);
    for (const TemplateSection& section : sections) {
        const auto offsetX = checkedSub(section.x, box->minX);
        const auto offsetY = checkedSub(section.y, box->minY);
        if (!offsetX || !offsetY) {
            return {};
        }
        // Divide before multiplying, as the design's units are far from pixels.
        rects.emplace_back(static_cast<double>(*offsetX) / boxWidth * available.width(),
                           static_cast<double>(*offsetY) / boxHeight * available.height(),
                           static_cast<double>(section.width) / boxWidth * available.width(),
                           static_cast<double>(section.height) / boxHeight * available.height());
    }
    return rects;
}

CanvasLayout::CanvasLayout(QObject* parent) : QAbstractListModel(parent) {}

void CanvasLayout::setProvider(DisplayProvider* provider) {
    if (!subscribe(m_provider, provider, this, &CanvasLayout::rebuild)) {
        return;
    }
    Q_EMIT providerChanged();
    rebuild();
}

void CanvasLayout::setAvailableSize(QSizeF size) {
    if (m_available == size) {
        return;
    }
    m_available = size;
    Q_EMIT availableSizeChanged();
    rebuild();
}

void CanvasLayout::rebuild() {
    auto display = m_provider ? m_provider->display() : nullptr;
    // A named empty vector lets the reference below bind to either list without copying the
    // sections.
    static const std::vector<TemplateSection> kNoSections;
    const auto& sections = display ? display->template_.sections : kNoSections;
    std::vector<QRectF> rects = layoutSections(sections, m_available);

    const auto oldCount = static_cast<int>(m_rects.size());
    const auto newCount = static_cast<int>(rects.size());
    const int kept = std::min(oldCount, newCount);
    // Surplus rows go while m_display is still the old one, so views that read during the removal
    // find matching sections. Going from 5 rows to 2 removes rows 2 to 4.
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
        m_rects.resize(rects.size());
        endRemoveRows();
    }
    // The kept rows take their new sections before any row is added.
    m_display = std::move(display);
    std::copy_n(rects.begin(), kept, m_rects.begin());
    if (kept > 0) {
        // No roles are listed, which means all may have changed: a playlist can differ though its
        // rectangle is the same.
        Q_EMIT dataChanged(index(0), index(kept - 1));
    }
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        // The first `kept` rectangles equal those already copied, so replacing the whole vector
        // changes only the new rows.
        m_rects = std::move(rects);
        endInsertRows();
    }
}

int CanvasLayout::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rects.size());
}

QVariant CanvasLayout::data(const QModelIndex& index, int role) const {
    // The index check bounds the row by m_rects, which is never longer than m_display's sections,
    // so the lookups below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_display) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case RectRole:
            return m_rects[row];
        case PlaylistRole:
            return QVariant::fromValue(PlaylistRef{m_display->template_.sections[row].playlist});
        case MediaBaseUrlRole:
            return m_provider ? m_provider->mediaBaseUrl() : QUrl();
        case VerticalRole:
            return m_display->template_.isVertical;
        case SectionIdRole:
            return m_display->template_.sections[row].id;
        default:
            return {};
    }
}

QHash<int, QByteArray> CanvasLayout::roleNames() const {
    return {{RectRole, "rect"},
            {PlaylistRole, "playlist"},
            {MediaBaseUrlRole, "mediaBaseUrl"},
            {VerticalRole, "vertical"},
            {SectionIdRole, "sectionId"}};
}

}  // namespace pantalla

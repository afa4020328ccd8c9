#pragma once

#include "models/template_section.h"
#include "providers/display_provider.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pantalla {

// The box that holds every section, in the template's units: what the canvas
// stretches to the screen.
struct SectionBox {
    std::int64_t minX;
    std::int64_t minY;
    std::int64_t maxRight;
    std::int64_t maxBottom;
};

// The bounding box of `sections`; none for no sections or coordinates too large
// to add up. It may have no width or height.
[[nodiscard]] std::optional<SectionBox> boundingBoxOf(const std::vector<TemplateSection>& sections);

// The rectangles of the sections on an `available` area: the sections' bounding
// box stretched to the whole area, each axis on its own, in document order.
// Empty when there is nothing to place: no sections, a box without width or
// height, or coordinates too large to add up.
[[nodiscard]] std::vector<QRectF> layoutSections(const std::vector<TemplateSection>& sections,
                                                 QSizeF available);

// The canvas's list of sections, one row per section player, with all a player
// needs: its place, its playlist, the media store's address, whether the
// template stands on its side and the section's name in the document. Rows are matched to
// sections by position: after a new display, row i carries the section now at
// position i (so its player keeps playing with the new playlist), new positions
// are inserted and vanished ones removed.
class CanvasLayout : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::DisplayProvider* provider READ provider WRITE setProvider NOTIFY
                   providerChanged FINAL)
    Q_PROPERTY(QSizeF availableSize READ availableSize WRITE setAvailableSize NOTIFY
                   availableSizeChanged FINAL)

public:
    enum Role {
        RectRole = Qt::UserRole + 1,
        PlaylistRole,
        MediaBaseUrlRole,
        VerticalRole,
        SectionIdRole
    };

    explicit CanvasLayout(QObject* parent = nullptr);

    [[nodiscard]] DisplayProvider* provider() const { return m_provider; }
    void setProvider(DisplayProvider* provider);
    [[nodiscard]] QSizeF availableSize() const { return m_available; }
    void setAvailableSize(QSizeF size);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void providerChanged();
    void availableSizeChanged();

private:
    // Reads the holder's display and lays its sections out again.
    void rebuild();

    QPointer<DisplayProvider> m_provider;
    QSizeF m_available;
    std::shared_ptr<const Display> m_display;
    std::vector<QRectF> m_rects;
};

}  // namespace pantalla

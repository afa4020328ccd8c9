#pragma once

#include "widgets/overlay_boxes.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <vector>

namespace pantalla {

// The overlay boxes of a section as its view draws them, one row per box in
// drawing order (a later box lies over an earlier one).
class OverlayBoxModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each section player makes its own")

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        FontRole,
        TextColorRole,
        BackgroundColorRole,
        BoxRole,  // the box's rectangle within the section
    };
    Q_ENUM(Role)

    explicit OverlayBoxModel(QObject* parent = nullptr);

    [[nodiscard]] const std::vector<OverlayBox>& boxes() const { return m_boxes; }
    // Takes the boxes of a build. Rows that stay the same are not touched, so
    // their views are neither made anew nor drawn again.
    void setBoxes(std::vector<OverlayBox> boxes);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<OverlayBox> m_boxes;
};

}  // namespace pantalla

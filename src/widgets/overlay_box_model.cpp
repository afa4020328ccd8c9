/*
 * Serves a section's overlay boxes to QML as list rows and tells the views the least it can about
 * a change. setBoxes compares the new boxes with the held ones and answers with silence, a full
 * reset or one dataChanged per differing row. Views then read the rows through data(), by the
 * roles that roleNames() gives QML names.
 */
#include "widgets/overlay_box_model.h"

#include <QRectF>

namespace pantalla {

OverlayBoxModel::OverlayBoxModel(QObject* parent) : QAbstractListModel(parent) {}

void OverlayBoxModel::setBoxes(std::vector<OverlayBox> boxes) {
    if (boxes == m_boxes) {
        return;
    }
    // Another count resets the whole model, so going from 2 boxes to 3 renews the two old rows as
    // well. Past this point both vectors have the same length, which the loop below relies on.
    if (boxes.size() != m_boxes.size()) {
        beginResetModel();
        m_boxes = std::move(boxes);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < boxes.size(); ++row) {
        if (boxes[row] != m_boxes[row]) {
            m_boxes[row] = std::move(boxes[row]);
            const QModelIndex changed = index(static_cast<int>(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

int OverlayBoxModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_boxes.size());
}

QVariant OverlayBoxModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const OverlayBox& box = m_boxes[static_cast<std::size_t>(index.row())];
    switch (role) {
        case TextRole:
            return box.text;
        case FontRole:
            return box.font;
        case TextColorRole:
            return box.color;
        case BackgroundColorRole:
            return box.backgroundColor;
        case BoxRole:
            return QRectF(box.topLeft, box.size);
        default:
            return {};
    }
}

QHash<int, QByteArray> OverlayBoxModel::roleNames() const {
    return {{TextRole, "text"},
            {FontRole, "font"},
            {TextColorRole, "textColor"},
            {BackgroundColorRole, "backgroundColor"},
            {BoxRole, "box"}};
}

}  // namespace pantalla

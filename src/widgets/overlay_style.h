#pragma once

#include "widgets/overlay_boxes.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace pantalla {

// The measures of an overlay box that the views draw with; the placement of the
// boxes is computed with the same values.
class OverlayStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double margin READ margin CONSTANT FINAL)
    Q_PROPERTY(double radius READ radius CONSTANT FINAL)

public:
    using QObject::QObject;

    [[nodiscard]] static double margin() { return kOverlayMargin; }
    [[nodiscard]] static double radius() { return kOverlayRadius; }
};

}  // namespace pantalla

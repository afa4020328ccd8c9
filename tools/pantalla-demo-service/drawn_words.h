#pragma once

#include <QList>
#include <QRectF>
#include <QSize>

namespace pantalla::demo {

// Where a picture or video frame of the demo has words drawn in it, in its own
// pixels, so the sample document can keep its overlays off them.
struct DrawnWords {
    QSize size;             // of the whole picture or frame
    QList<QRectF> regions;  // the bounding boxes of the drawn texts
};

}  // namespace pantalla::demo

#pragma once

#include <QByteArray>
#include <QString>

namespace pantalla::demo {

enum class Orientation { horizontal, vertical };

// The display document the demo service assigns to every paired screen: several
// sections playing pictures, the demo video, a clock and a weather tile, with
// text overlays in time windows. Its media keys are those of MediaLibrary.
[[nodiscard]] QByteArray sampleDocument(const QString& displayId, Orientation orientation);

}  // namespace pantalla::demo

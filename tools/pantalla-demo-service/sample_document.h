#pragma once

#include <QByteArray>
#include <QString>

namespace pantalla::demo {

enum class Orientation { horizontal, vertical };

// The forms the sample document takes in turn when the service varies it, so that
// a screen left running meets every kind of change a real service makes.
enum class Variant {
    full,       // the sample as it is
    shortened,  // two sections left, each playing at most two elements
    split,      // the last section in two, side by side: one section more
    flipped,    // the sample for the other orientation
};
inline constexpr int kVariantCount = 4;

// The display document the demo service assigns to every paired screen: several
// sections playing pictures, the demo video, a clock and a weather tile, with
// text overlays in time windows. Its media keys are those of MediaLibrary.
[[nodiscard]] QByteArray sampleDocument(const QString& displayId, Orientation orientation,
                                        Variant variant = Variant::full);

}  // namespace pantalla::demo

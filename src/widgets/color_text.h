#pragma once

#include <QColor>
#include <QString>

#include <stdexcept>

namespace pantalla {

// A colour text of six or eight characters that holds something other than
// hexadecimal digits.
class ColorFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the colour texts of the display document: upper-cased, every "#"
// removed, then RRGGBB (opaque) or RRGGBBAA; any other length is opaque black.
// Throws ColorFormatError for a six- or eight-character text that is not hexadecimal.
[[nodiscard]] QColor parseColor(const QString& text);

}  // namespace pantalla

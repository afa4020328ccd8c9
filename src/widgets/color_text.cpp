/*
 * Turns a document's colour text into a QColor, with the length deciding how it is read before its
 * digits are checked.
 */
#include "widgets/color_text.h"

#include <algorithm>

namespace pantalla {

namespace {

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

QColor parseColor(const QString& text) {
    QString digits = text.toUpper();
    digits.remove(QLatin1Char('#'));
    // "#ff000080" arrives here as "FF000080" and becomes "80FF0000": red at alpha 0x80.
    if (digits.size() == 8) {
        // RRGGBBAA is read as the number AARRGGBB.
        digits = digits.right(2) + digits.left(6);
    } else if (digits.size() == 6) {
        digits.prepend(QLatin1String("FF"));
    } else {
        return QColor::fromRgb(0, 0, 0);
    }
    // Checked first because toUInt yields 0 for bad text, which would pass as fully transparent
    // black.
    if (!std::all_of(digits.cbegin(), digits.cend(), isHexDigit)) {
        throw ColorFormatError("Color no válido: " + text.toStdString());
    }
    return QColor::fromRgba(digits.toUInt(nullptr, 16));
}

}  // namespace pantalla

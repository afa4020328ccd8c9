// The bytes, read as UTF-8, are a colour text of an overlay. Refusal is a
// ColorFormatError and only for six or eight characters once the "#" are gone;
// six hexadecimal digits are opaque, any other length is opaque black.

#include "widgets/color_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer names its entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString digits = text.toUpper();
    digits.remove(QLatin1Char('#'));
    const bool readable = digits.size() == 6 || digits.size() == 8;
    try {
        const QColor color = pantalla::parseColor(text);
        require(color.isValid());
        if (digits.size() == 6 || !readable) {
            require(color.alpha() == 255);
        }
        if (!readable) {
            require(color.rgba() == qRgb(0, 0, 0));
        }
    } catch (const pantalla::ColorFormatError&) {
        require(readable);
    }
    return 0;
}

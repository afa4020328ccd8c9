#pragma once

#include <QByteArray>

#include <vector>

namespace pantalla {

// The modules of a QR code symbol: `width` x `width`, row by row, true for dark.
struct QrSymbol {
    int width = 0;
    std::vector<bool> dark;

    [[nodiscard]] bool isEmpty() const { return width == 0; }
    [[nodiscard]] bool isDark(int column, int row) const {
        return dark[static_cast<std::size_t>(row) * width + column];
    }
};

// `data` encoded in byte mode, error correction level M, in the smallest version
// that holds it. Empty when it does not fit any version.
[[nodiscard]] QrSymbol encodeQrSymbol(const QByteArray& data);

}  // namespace pantalla

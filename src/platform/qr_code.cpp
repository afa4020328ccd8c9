#include "platform/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace pantalla {

QrSymbol encodeQrSymbol(const QByteArray& data) {
    // Version 0 asks for the smallest version that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()),
                          reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        return {};
    }
    QrSymbol symbol;
    symbol.width = code->width;
    const auto count =
        static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    symbol.dark.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        symbol.dark[i] = (code->data[i] & 0x01) != 0;  // bit 0: the module is dark
    }
    return symbol;
}

}  // namespace pantalla

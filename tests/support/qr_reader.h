#pragma once

#include <QByteArray>
#include <QImage>

namespace pantalla::test {

// What a QR reader (zbarimg, light-on-dark codes allowed) reads in `image`: the
// raw bytes of the symbols found, one per line; empty when it finds none.
[[nodiscard]] QByteArray readQrCodes(const QImage& image);

}  // namespace pantalla::test

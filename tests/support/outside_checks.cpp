/*
 * Judges screen pictures by their pixels. One check asks a predicate about the four corners and
 * stops at the first refusal; the other compares two pictures pixel by pixel and gives a share
 * from 0 to 1.
 */
#include "support/outside_checks.h"

namespace pantalla::test {

bool eachCorner(const QImage& screen, const std::function<bool(QRgb)>& accepts) {
    if (screen.isNull()) {
        return false;
    }
    const int right = screen.width() - 1;
    const int bottom = screen.height() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        if (!accepts(screen.pixel(corner))) {
            return false;
        }
    }
    return true;
}

bool cornersPainted(const QImage& screen) {
    // The channel sum runs from 0 to 765: a grey of 13 per channel gives 39 and fails, 14 gives 42
    // and passes.
    return eachCorner(screen,
                      [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) >= 40; });
}

double differingShare(const QImage& a, const QImage& b, int threshold) {
    if (a.size() != b.size()) {
        return 1.0;
    }
    // Both pictures take one 32-bit format, so that their scan lines can be read as QRgb.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            // One channel is enough, and a pixel counts once. At a threshold of 32, a difference
            // of 32 still passes as equal and 33 does not.
            if (std::abs(qRed(l[x]) - qRed(r[x])) > threshold ||
                std::abs(qGreen(l[x]) - qGreen(r[x])) > threshold ||
                std::abs(qBlue(l[x]) - qBlue(r[x])) > threshold) {
                ++differing;
            }
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(left.width()) * left.height());
}

}  // namespace pantalla::test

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
    return eachCorner(screen,
                      [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) >= 40; });
}

}  // namespace pantalla::test

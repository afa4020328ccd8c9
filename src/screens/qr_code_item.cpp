#include "screens/qr_code_item.h"

#include <QPainter>
#include <QPainterPath>

namespace pantalla {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(kSize, kSize);
    setAntialiasing(true);
}

void QrCodeItem::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_symbol = encodeQrSymbol(m_text.toUtf8());
    Q_EMIT textChanged();
    update();
}

// The dark modules go into one path and are filled at once, so neighbours share
// their edges and no hairline seam shows between them.
void QrCodeItem::paint(QPainter* painter) {
    if (m_symbol.isEmpty()) {
        return;
    }
    const qreal inner = std::min(width(), height()) - 2 * kMargin;
    const qreal module = inner / m_symbol.width;
    const QPointF origin((width() - inner) / 2, (height() - inner) / 2);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int row = 0; row < m_symbol.width; ++row) {
        for (int column = 0; column < m_symbol.width; ++column) {
            if (m_symbol.isDark(column, row)) {
                path.addRect(QRectF(origin.x() + column * module, origin.y() + row * module, module,
                                    module));
            }
        }
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, Qt::white);
}

}  // namespace pantalla

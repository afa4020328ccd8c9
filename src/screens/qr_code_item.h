#pragma once

#include "platform/qr_code.h"

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>

namespace pantalla {

// A QR code of `text`, drawn inverted for a dark picture behind it: dark modules
// (finder patterns included) are white and join without gaps, light modules are
// transparent. 220 x 220 with a margin of 10; the symbol fills the inner 200 x 200.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged FINAL)

public:
    static constexpr qreal kSize = 220;
    static constexpr qreal kMargin = 10;

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    // Modules per side of the symbol; 0 when the text does not fit a QR code.
    [[nodiscard]] int modules() const { return m_symbol.width; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QrSymbol m_symbol;
};

}  // namespace pantalla

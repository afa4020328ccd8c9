#include "media_library.h"

#include "demo_video.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace pantalla::demo {

namespace {

struct Card {
    const QString& name;
    QSize size;
    QColor from;
    QColor to;
    QString title;
    QString subtitle;
};

QByteArray drawCard(const Card& card) {
    QImage image(card.size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, card.size.height());
    shade.setColorAt(0, card.from);
    shade.setColorAt(1, card.to);
    painter.fillRect(image.rect(), shade);

    const int unit = std::min(card.size.width() / 12, card.size.height() / 4);
    QFont font(u"DejaVu Sans"_s);
    font.setBold(true);
    font.setPixelSize(unit);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect upper(0, 0, card.size.width(), card.size.height() * 3 / 5);
    painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, card.title);
    font.setBold(false);
    font.setPixelSize(unit * 2 / 5);
    painter.setFont(font);
    const QRect lower(0, upper.bottom() + unit / 4, card.size.width(),
                      card.size.height() - upper.height());
    painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, card.subtitle);
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

MediaLibrary::MediaLibrary(const QString& cacheFolder) {
    const QSize wide(1280, 720);
    const QSize small(640, 360);
    const Card cards[] = {
        {kWelcome, wide, QColor(0x12, 0x4e, 0x5c), QColor(0x0b, 0x1d, 0x2e), u"Bienvenidos"_s,
         u"Sala de espera · Planta baja"_s},
        {kOpeningHours, wide, QColor(0x3d, 0x40, 0x8a), QColor(0x1b, 0x1c, 0x45), u"Horario"_s,
         u"De lunes a viernes, de 8:00 a 20:00"_s},
        {kQuiet, small, QColor(0x6a, 0x99, 0x4e), QColor(0x2f, 0x4f, 0x23), u"Silencio"_s,
         u"Por favor, hable en voz baja"_s},
        {kTurn, small, QColor(0xc0, 0x5a, 0x2b), QColor(0x6e, 0x2a, 0x10), u"Su turno"_s,
         u"Atento a la pantalla"_s},
        {kStrip, QSize(1920, 360), QColor(0x22, 0x22, 0x2a), QColor(0x0e, 0x0e, 0x12),
         u"Pantalla"_s, u"Contenido de demostración"_s},
    };
    for (const Card& card : cards) {
        m_items.insert(card.name, {"image/png", drawCard(card)});
    }
    if (auto video = demoVideo(cacheFolder)) {
        m_items.insert(kVideo, {"video/mp4", std::move(*video)});
    }
}

std::optional<MediaLibrary::Item> MediaLibrary::find(const QString& name) const {
    const auto item = m_items.constFind(name);
    if (item == m_items.constEnd()) {
        return std::nullopt;
    }
    return *item;
}

bool MediaLibrary::isValidName(const QString& name) {
    static const QRegularExpression kPattern(u"^[0-9A-Za-z][0-9A-Za-z._-]{0,63}$"_s);
    return kPattern.match(name).hasMatch() && !name.contains(u".."_s);
}

}  // namespace pantalla::demo

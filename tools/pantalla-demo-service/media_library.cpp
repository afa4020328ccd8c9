/*
 * Holds the demo's media in memory, filled once by the constructor: PNG cards drawn from a fixed
 * table, plus the video when demoVideo() yields one. find() then serves lookups by name without
 * drawing or touching the disk. pictureWords() measures the texts of a card with the same
 * wordsOf() layout that drawCard() paints, so both stay in step.
 */
#include "media_library.h"

#include "demo_video.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace pantalla::demo {

namespace {

// A picture to draw: two texts over a gradient that runs from the colour from at the top to the
// colour to at the bottom.
struct Card {
    QString name;
    QSize size;
    QColor from;
    QColor to;
    QString title;
    QString subtitle;
};

// One text of a card: what, in which font, and in which rectangle with which alignment.
struct Words {
    QString text;
    QFont font;
    QRect rect;
    int flags;
};

// The title, large and bold, ends a little above the middle; the subtitle sits below it.
std::array<Words, 2> wordsOf(const Card& card) {
    // The text size follows the tighter side: 1280x720 gives min(106, 180) = 106 pixels, while the
    // flat 1920x360 strip gives min(160, 90) = 90. The subtitle takes two fifths of it, 42 and 36.
    const int unit = std::min(card.size.width() / 12, card.size.height() / 4);
    QFont titleFont(u"DejaVu Sans"_s);
    titleFont.setBold(true);
    titleFont.setPixelSize(unit);
    QFont subtitleFont(u"DejaVu Sans"_s);
    subtitleFont.setPixelSize(unit * 2 / 5);
    const QRect upper(0, 0, card.size.width(), card.size.height() * 3 / 5);
    // For a height of 720 the upper part is 432 rows, so bottom() is 431; adding 106 / 4 = 26
    // starts the subtitle at row 457.
    const QRect lower(0, upper.bottom() + unit / 4, card.size.width(),
                      card.size.height() - upper.height());
    return {Words{card.title, titleFont, upper, Qt::AlignHCenter | Qt::AlignBottom},
            Words{card.subtitle, subtitleFont, lower, Qt::AlignHCenter | Qt::AlignTop}};
}

QByteArray drawCard(const Card& card) {
    QImage image(card.size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, card.size.height());
    shade.setColorAt(0, card.from);
    shade.setColorAt(1, card.to);
    // A new QImage has undefined pixels, so the fill has to cover the whole picture.
    painter.fillRect(image.rect(), shade);

    painter.setPen(Qt::white);
    for (const Words& words : wordsOf(card)) {
        painter.setFont(words.font);
        painter.drawText(words.rect, words.flags, words.text);
    }
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

constexpr QSize kWide(1280, 720);
constexpr QSize kSmall(640, 360);

// Built on the first call and shared afterwards, so drawing and measuring read the same cards.
const std::array<Card, 5>& cards() {
    static const std::array<Card, 5> kCards{{
        {MediaLibrary::kWelcome, kWide, QColor(0x12, 0x4e, 0x5c), QColor(0x0b, 0x1d, 0x2e),
         u"Bienvenidos"_s, u"Sala de espera · Planta baja"_s},
        {MediaLibrary::kOpeningHours, kWide, QColor(0x3d, 0x40, 0x8a), QColor(0x1b, 0x1c, 0x45),
         u"Horario"_s, u"De lunes a viernes, de 8:00 a 20:00"_s},
        {MediaLibrary::kQuiet, kSmall, QColor(0x6a, 0x99, 0x4e), QColor(0x2f, 0x4f, 0x23),
         u"Silencio"_s, u"Por favor, hable en voz baja"_s},
        {MediaLibrary::kTurn, kSmall, QColor(0xc0, 0x5a, 0x2b), QColor(0x6e, 0x2a, 0x10),
         u"Su turno"_s, u"Atento a la pantalla"_s},
        {MediaLibrary::kStrip, QSize(1920, 360), QColor(0x22, 0x22, 0x2a), QColor(0x0e, 0x0e, 0x12),
         u"Pantalla"_s, u"Contenido de demostración"_s},
    }};
    return kCards;
}

}  // namespace

MediaLibrary::MediaLibrary(const QString& cacheFolder) {
    for (const Card& card : cards()) {
        m_items.insert(card.name, {"image/png", drawCard(card)});
    }
    // Without a video the library still works with its pictures alone, and find(kVideo) gives
    // nothing.
    if (auto video = demoVideo(cacheFolder)) {
        m_items.insert(kVideo, {"video/mp4", std::move(*video)});
    }
}

// Returns a copy of the entry, so the caller holds no reference into the map.
std::optional<MediaLibrary::Item> MediaLibrary::find(const QString& name) const {
    const auto item = m_items.constFind(name);
    if (item == m_items.constEnd()) {
        return std::nullopt;
    }
    return *item;
}

// Needs only the card table, not the drawn items. A name that is not a card, such as the video's,
// gives nothing.
std::optional<DrawnWords> MediaLibrary::pictureWords(const QString& name) {
    for (const Card& card : cards()) {
        if (card.name != name) {
            continue;
        }
        DrawnWords drawn{card.size, {}};
        for (const Words& words : wordsOf(card)) {
            // The box of the text as aligned within its rectangle, not the full-width rectangle
            // itself.
            drawn.regions.append(QFontMetricsF(words.font)
                                     .boundingRect(QRectF(words.rect), words.flags, words.text));
        }
        return drawn;
    }
    return std::nullopt;
}

bool MediaLibrary::isValidName(const QString& name) {
    static const QRegularExpression kPattern(u"^[0-9A-Za-z][0-9A-Za-z._-]{0,63}$"_s);
    // The pattern alone would let a..b through, since dots are allowed after the first character;
    // the second test refuses it.
    return kPattern.match(name).hasMatch() && !name.contains(u".."_s);
}

}  // namespace pantalla::demo

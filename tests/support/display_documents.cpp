/*
 * Builds display documents as JSON from the inside out: elements and overlays go into a section,
 * and sections into a document that is returned as compact bytes. The element builders share one
 * helper and differ in type code and value. Ids are derived from the arguments, so equal arguments
 * give equal ids. The PNG builder stands apart from this and gives the same pixels for the same
 * arguments.
 */
#include "support/display_documents.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace pantalla::test {

using namespace Qt::StringLiterals;

namespace {

// These numbers are written out as playlist_element_type, so renumbering one changes the document.
enum ElementCode { kPicture = 0, kVideo = 1, kClock = 2, kWeather = 3 };

// The id depends on the value alone: "a.png" gives e-a.png, also when a picture and a video share
// that name.
QJsonObject elementOf(ElementCode code, const QString& value, int seconds) {
    return {{u"id"_s, u"e-%1"_s.arg(value)},
            {u"playlist_element_type"_s, code},
            {u"value"_s, value},
            {u"duration_in_secs"_s, seconds}};
}

}  // namespace

QJsonObject pictureElement(const QString& name, int seconds) {
    return elementOf(kPicture, name, seconds);
}

QJsonObject videoElement(const QString& name, int seconds) {
    return elementOf(kVideo, name, seconds);
}

QJsonObject clockElement(int seconds) {
    return elementOf(kClock, QString(), seconds);
}

QJsonObject weatherElement(int seconds) {
    return elementOf(kWeather, QString(), seconds);
}

QJsonObject overlayAt(double x, double y, int start, int end, const QString& text) {
    return {{u"id"_s, u"o-%1"_s.arg(text)},
            {u"text"_s, text},
            {u"start"_s, start},
            {u"end"_s, end},
            {u"x"_s, x},
            {u"y"_s, y},
            {u"font_size"_s, 16},
            {u"font_family"_s, u"DejaVu Sans"_s},
            {u"bold"_s, false},
            {u"italic"_s, false},
            {u"strike"_s, false},
            {u"color"_s, u"#FFFFFF"_s},
            {u"background_color"_s, u"#000000"_s},
            {u"transition"_s, u"none"_s},
            {u"is_active"_s, true}};
}

// The id comes from the corner, so a section at (0, 540) is s-0-540 and two sections at one corner
// share an id.
QJsonObject sectionOf(int x, int y, int width, int height, QJsonArray elements,
                      QJsonArray overlays) {
    return {{u"id"_s, u"s-%1-%2"_s.arg(x).arg(y)},
            {u"x"_s, x},
            {u"y"_s, y},
            {u"width"_s, width},
            {u"height"_s, height},
            {u"position"_s, 1},
            {u"playlist"_s, QJsonObject{{u"id"_s, u"p"_s},
                                        {u"elements"_s, std::move(elements)},
                                        {u"overlays"_s, std::move(overlays)}}}};
}

QByteArray pngOf(const QColor& colour, int side, bool noise) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    if (noise) {
        // The fixed seed makes the noise, and so the picture, repeat from run to run.
        QRandomGenerator random(7);
        // Strays towards the middle of the range, so a channel cannot leave 0 to 255: 255 becomes
        // 248 to 255, and 0 becomes 0 to 7.
        const auto stray = [&random](int channel) {
            const int by = static_cast<int>(random.bounded(8));
            return channel > 127 ? channel - by : channel + by;
        };
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                image.setPixelColor(
                    x, y, QColor(stray(colour.red()), stray(colour.green()), stray(colour.blue())));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray documentOf(QJsonArray sections, bool vertical) {
    const QJsonObject document{{u"id"_s, u"d"_s},
                               {u"name"_s, u"n"_s},
                               {u"template_id"_s, u"t"_s},
                               {u"template"_s, QJsonObject{{u"id"_s, u"t"_s},
                                                           {u"name"_s, u"n"_s},
                                                           {u"is_vertical"_s, vertical},
                                                           {u"sections"_s, std::move(sections)}}}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

}  // namespace pantalla::test

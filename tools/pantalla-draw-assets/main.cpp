// pantalla-draw-assets: draws the player's own pictures.
//
//   pantalla-draw-assets DIR
//
// Writes initial.jpeg (pairing background), torvaned.png (reconnecting splash)
// and centro6.png (centre mark of the pairing QR code) into DIR. Everything is
// drawn here from shapes and the DejaVu Sans typeface, so the same build draws
// the same pictures.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kScreen{1920, 1080};
const QColor kNight{0x0b, 0x1d, 0x2e};
const QColor kTeal{0x12, 0x4e, 0x5c};
const QColor kMist{0xd8, 0xe8, 0xec};

QFont typeface(int pixelSize, int weight) {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A deep blue-green diagonal with a few soft light pools: quiet enough for the
// white QR code and brand word drawn over its middle.
QImage pairingBackground() {
    QImage image(kScreen, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient diagonal(0, 0, kScreen.width(), kScreen.height());
    diagonal.setColorAt(0.0, kNight);
    diagonal.setColorAt(1.0, kTeal);
    painter.fillRect(image.rect(), diagonal);

    struct Pool {
        QPointF centre;
        qreal radius = 0;
        int alpha = 0;
    };
    for (const Pool& pool :
         {Pool{{260, 880}, 620, 46}, Pool{{1650, 180}, 520, 38}, Pool{{1500, 980}, 380, 26}}) {
        QRadialGradient glow(pool.centre, pool.radius);
        QColor light = kMist;
        light.setAlpha(pool.alpha);
        glow.setColorAt(0.0, light);
        light.setAlpha(0);
        glow.setColorAt(1.0, light);
        painter.fillRect(image.rect(), glow);
    }
    // Two thin arcs, like ripples, away from the centre column.
    QColor ripple = kMist;
    ripple.setAlpha(30);
    painter.setPen(QPen(ripple, 3));
    painter.drawEllipse(QPointF(260, 880), 300, 300);
    painter.drawEllipse(QPointF(260, 880), 420, 420);
    return image;
}

// Two arrows chasing each other round a circle: the usual sign for "trying again".
void drawReconnectSign(QPainter& painter, QPointF centre, qreal radius, const QColor& colour) {
    painter.setPen(QPen(colour, radius * 0.16, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    constexpr int kSixteenths = 16;
    painter.drawArc(circle, 20 * kSixteenths, 140 * kSixteenths);
    painter.drawArc(circle, 200 * kSixteenths, 140 * kSixteenths);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal head = radius * 0.34;
    for (const qreal turn : {0.0, 180.0}) {
        painter.save();
        painter.translate(centre);
        painter.rotate(turn);
        // Arrow head at the end of an arc (20 degrees above the right-hand side), pointing down.
        const QPointF tip(radius * 0.94, -radius * 0.34);
        QPainterPath arrow;
        arrow.moveTo(tip + QPointF(-head * 0.6, -head * 0.2));
        arrow.lineTo(tip + QPointF(head * 0.6, -head * 0.2));
        arrow.lineTo(tip + QPointF(0, head * 0.7));
        arrow.closeSubpath();
        painter.drawPath(arrow);
        painter.restore();
    }
}

QImage reconnectingSplash() {
    QImage image(kScreen, QImage::Format_RGB32);
    image.fill(kNight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawReconnectSign(painter, {960, 380}, 110, Qt::white);

    painter.setPen(Qt::white);
    painter.setFont(typeface(92, QFont::Bold));
    painter.drawText(QRect(0, 560, kScreen.width(), 130), Qt::AlignCenter,
                     u"Reconectando la pantalla…"_s);
    painter.setFont(typeface(44, QFont::Normal));
    painter.drawText(QRect(0, 700, kScreen.width(), 70), Qt::AlignCenter,
                     u"El contenido volverá en unos instantes"_s);
    // White on one background colour: a palette of the blends between the two
    // holds every pixel exactly and keeps the PNG small.
    QList<QRgb> blends;
    for (int step = 0; step < 256; ++step) {
        const auto mix = [step](int from) { return from + (255 - from) * step / 255; };
        blends.append(qRgb(mix(kNight.red()), mix(kNight.green()), mix(kNight.blue())));
    }
    return image.convertToFormat(QImage::Format_Indexed8, blends, Qt::ThresholdDither);
}

// A white rounded tile with a dark ring and dot: stands out on the white
// modules of the inverted QR code and on the dark background alike.
QImage qrCentreMark() {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(2, 2, 96, 96), 18, 18);
    painter.setBrush(kNight);
    painter.drawEllipse(QPointF(50, 50), 34, 34);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(50, 50), 22, 22);
    painter.setBrush(kTeal);
    painter.drawEllipse(QPointF(50, 50), 12, 12);
    return image;
}

bool save(const QImage& image, const QDir& folder, const QString& name, const char* format,
          int quality) {
    const QString path = folder.filePath(name);
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "pantalla-draw-assets: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: pantalla-draw-assets DIR\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "pantalla-draw-assets: no folder %s\n", argv[1]);
        return 2;
    }
    const bool written = save(pairingBackground(), folder, u"initial.jpeg"_s, "JPEG", 82) &&
                         save(reconnectingSplash(), folder, u"torvaned.png"_s, "PNG", -1) &&
                         save(qrCentreMark(), folder, u"centro6.png"_s, "PNG", -1);
    return written ? 0 : 1;
}

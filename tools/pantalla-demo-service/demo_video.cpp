/*
 * Produces the demo video and tells where its words lie. demoVideo() returns the cached file if
 * there is one; otherwise it has encode() pipe the pictures of drawFrame() to ffmpeg, moves the
 * result into the cache and reads it back. Drawing and demoVideoWords() both take their texts,
 * fonts and rectangles from wordsOf(), so the reported regions follow any change of layout. Fonts
 * are used throughout, so a QGuiApplication must exist first.
 */
#include "demo_video.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

using namespace Qt::StringLiterals;

namespace pantalla::demo {

namespace {

// Bump the name when the drawing changes, so caches make the new one.
const QString kFileName = u"demostracion-v2.mp4"_s;
// Both sides must stay even, because yuv420p halves the colour planes in each direction and
// libx264 refuses odd sizes.
constexpr QSize kFrameSize{640, 360};
constexpr int kFramesPerSecond = 25;
constexpr int kSeconds = 5;
// Limits each single wait, for a write to progress or for ffmpeg to finish, and not the encoding
// as a whole.
constexpr int kEncodeTimeoutMs = 120'000;

// One text of a frame: what, in which font, and in which rectangle (centred in it).
struct Words {
    QString text;
    QFont font;
    QRect rect;
};

// The title along the top and, under it, the seconds counting down; the lower
// part of the frame is left to the ball, and to the overlays put over it.
std::array<Words, 2> wordsOf(int secondsLeft) {
    QFont title(u"DejaVu Sans"_s);
    title.setBold(true);
    title.setPixelSize(40);
    QFont count = title;
    count.setPixelSize(72);
    return {Words{u"Vídeo de demostración"_s, title, QRect(0, 24, kFrameSize.width(), 60)},
            Words{QString::number(secondsLeft), count, QRect(0, 84, kFrameSize.width(), 90)}};
}

// Integer division changes the number once per 25 frames: frames 0 to 24 show 5, and the last,
// 124, shows 5 - 4 = 1. Zero is not reached.
int secondsLeftAt(int index) {
    return kSeconds - index / kFramesPerSecond;
}

// A ball crossing a slowly changing sky, with the second counting down.
QImage drawFrame(int index) {
    // Runs from 0 to 124/125, just short of 1.
    const double t = double(index) / (kFramesPerSecond * kSeconds);
    QImage frame(kFrameSize, QImage::Format_RGB32);
    frame.fill(QColor::fromHsvF(static_cast<float>(0.55 + 0.1 * t), 0.6, 0.35));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd1, 0x66));
    // The centre starts 60 pixels from the left edge and ends about as far from the right one;
    // with a radius of 38 the ball stays inside the frame.
    const double x = 60 + t * (kFrameSize.width() - 120);
    // An arc: the centre starts at 244.8 and rises by 90 to about 155 halfway through.
    const double y = kFrameSize.height() * 0.68 - std::sin(t * std::numbers::pi) * 90;
    painter.drawEllipse(QPointF(x, y), 38, 38);

    // The words come after the ball so that they stay readable where the top of its arc reaches
    // the rows of the count.
    painter.setPen(Qt::white);
    for (const Words& words : wordsOf(secondsLeftAt(index))) {
        painter.setFont(words.font);
        painter.drawText(words.rect, Qt::AlignCenter, words.text);
    }
    return frame;
}

bool encode(const QString& ffmpeg, const QString& target) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString size = u"%1x%2"_s.arg(kFrameSize.width()).arg(kFrameSize.height());
    // Raw video has no header, so format, size and rate must be given before -i. bgr0 is how
    // Format_RGB32 lies in memory on a little-endian machine. The output needs an explicit -f mp4
    // because the target's name ends in .part and a process id, from which ffmpeg could not tell
    // the container.
    process.start(ffmpeg, {u"-nostdin"_s,
                           u"-loglevel"_s,
                           u"error"_s,
                           u"-f"_s,
                           u"rawvideo"_s,
                           u"-pixel_format"_s,
                           u"bgr0"_s,
                           u"-video_size"_s,
                           size,
                           u"-framerate"_s,
                           QString::number(kFramesPerSecond),
                           u"-i"_s,
                           u"pipe:0"_s,
                           u"-c:v"_s,
                           u"libx264"_s,
                           u"-preset"_s,
                           u"veryfast"_s,
                           u"-pix_fmt"_s,
                           u"yuv420p"_s,
                           u"-movflags"_s,
                           u"+faststart"_s,
                           u"-f"_s,
                           u"mp4"_s,
                           u"-y"_s,
                           target});
    if (!process.waitForStarted()) {
        return false;
    }
    for (int index = 0; index < kFramesPerSecond * kSeconds; ++index) {
        const QImage frame = drawFrame(index);
        process.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
        // Each frame is 640 * 360 * 4 = 921,600 bytes. Draining it before drawing the next keeps
        // the 125 frames, some 115 MB, from piling up in the process's write buffer.
        while (process.bytesToWrite() > 0) {
            if (!process.waitForBytesWritten(kEncodeTimeoutMs)) {
                process.kill();
                process.waitForFinished();
                return false;
            }
        }
    }
    // End of input is what makes ffmpeg finish the file; with the pipe open, the wait below would
    // run into its timeout.
    process.closeWriteChannel();
    return process.waitForFinished(kEncodeTimeoutMs) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    // An empty file counts as absent, so an empty cache entry leads to a new encoding.
    return content.isEmpty() ? std::nullopt : std::optional(content);
}

}  // namespace

DrawnWords demoVideoWords() {
    DrawnWords drawn{kFrameSize, {}};
    for (int secondsLeft = kSeconds; secondsLeft > 0; --secondsLeft) {
        for (const Words& words : wordsOf(secondsLeft)) {
            const QRectF box = QFontMetricsF(words.font)
                                   .boundingRect(QRectF(words.rect), Qt::AlignCenter, words.text);
            // The title has the same box for every second, so it is kept once.
            if (!drawn.regions.contains(box)) {
                drawn.regions.append(box);
            }
        }
    }
    return drawn;
}

std::optional<QByteArray> demoVideo(const QString& cacheFolder) {
    const QString path = QDir(cacheFolder).filePath(kFileName);
    // Looked up before ffmpeg, so a cached video is served even where ffmpeg is not installed.
    if (auto cached = readWhole(path)) {
        return cached;
    }
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty()) {
        std::fputs("pantalla-demo-service: ffmpeg not found; serving no video\n", stderr);
        return std::nullopt;
    }
    if (!QDir().mkpath(cacheFolder)) {
        std::fprintf(stderr, "pantalla-demo-service: cannot create %s; serving no video\n",
                     qPrintable(cacheFolder));
        return std::nullopt;
    }
    // Encode beside the target and move it in whole: a half-written video is never
    // taken as cached, and two services starting at once do not write one file.
    const QString partial = path + u".part"_s + QString::number(QCoreApplication::applicationPid());
    if (encode(ffmpeg, partial)) {
        QFile::rename(partial, path);  // fails only when another service got there first
    }
    // Clears what a failed encode or rename left behind; after a successful rename there is
    // nothing under this name.
    QFile::remove(partial);
    // Read from the final path whatever happened above, so a file that another service put there
    // is served too.
    auto video = readWhole(path);
    if (!video) {
        std::fputs("pantalla-demo-service: encoding the demo video failed; serving no video\n",
                   stderr);
    }
    return video;
}

}  // namespace pantalla::demo

/*
 * Generates test videos by describing the picture as an ffmpeg filter graph and running the ffmpeg
 * program on it. Each maker builds synthetic sources, joins them in time or in space where there
 * are several, and labels the result [out], which encodeClip maps to the output file. The calls
 * block until the encoder ends; an existing file at the path is overwritten.
 */
#include "support/video_clips.h"

#include <QFile>
#include <QProcess>

namespace pantalla::test {

namespace {

// Encodes the picture of the filter graph `graph` (ending in [out]) to `path`
// in `pixelFormat`, its index at the front.
bool encodeClip(const QString& path, const QString& graph,
                const QString& pixelFormat = QStringLiteral("yuv420p")) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
         QStringLiteral("[out]"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
         pixelFormat, QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    // This is also false when ffmpeg could not be started. After a minute's wait the QProcess
    // destructor kills the encoder, which can leave a partial file at the path.
    if (!ffmpeg.waitForFinished(60'000)) {
        return false;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

}  // namespace

bool makeClip(const QString& path, const QColor& colour, QSize size,
              std::chrono::milliseconds length, int framesPerSecond) {
    return makeColourSequence(path, {colour}, size, length, framesPerSecond);
}

bool makeColourSequence(const QString& path, const QList<QColor>& colours, QSize size,
                        std::chrono::milliseconds each, int framesPerSecond) {
    QStringList graph;
    QString joined;
    for (qsizetype i = 0; i < colours.size(); ++i) {
        // Red at 64x48 for 500 ms becomes color=c=0xff0000:size=64x48:rate=25:duration=0.5[c0];
        // mid(1) drops the # that QColor puts before the digits.
        graph.append(QStringLiteral("color=c=0x%1:size=%2x%3:rate=%4:duration=%5[c%6]")
                         .arg(colours.at(i).name(QColor::HexRgb).mid(1))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(framesPerSecond)
                         .arg(static_cast<double>(each.count()) / 1000.0)
                         .arg(i));
        joined += QStringLiteral("[c%1]").arg(i);
    }
    // Two colours end in [c0][c1]concat=n=2:v=1:a=0[out]: two segments with one video stream and
    // no audio, played in label order.
    graph.append(joined + QStringLiteral("concat=n=%1:v=1:a=0[out]").arg(colours.size()));
    return encodeClip(path, graph.join(u';'));
}

bool makeQuadrantClip(const QString& path, const std::array<QColor, 4>& colours, QSize size,
                      std::chrono::milliseconds length, const QString& pixelFormat) {
    QStringList graph;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        graph.append(QStringLiteral("color=c=0x%1:size=%2x%3:rate=25:duration=%4[q%5]")
                         .arg(colours.at(i).name(QColor::HexRgb).mid(1))
                         .arg(size.width() / 2)
                         .arg(size.height() / 2)
                         .arg(static_cast<double>(length.count()) / 1000.0)
                         .arg(i));
    }
    // hstack needs inputs of equal height and vstack inputs of equal width, which holds because
    // the quadrants share one size.
    graph.append(
        QStringLiteral("[q0][q1]hstack[top];[q2][q3]hstack[bottom];"
                       "[top][bottom]vstack[out]"));
    return encodeClip(path, graph.join(u';'), pixelFormat);
}

bool makeNoiseClip(const QString& path, QSize size, std::chrono::milliseconds length) {
    // Only the luma is random, drawn anew for each pixel; both chroma values stay at the neutral
    // 128, so the noise is grey.
    return encodeClip(path, QStringLiteral("nullsrc=size=%1x%2:rate=25:duration=%3,"
                                           "geq=lum='random(1)*255':cb=128:cr=128[out]")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(static_cast<double>(length.count()) / 1000.0));
}

bool writeNotAVideo(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("Not a video: a page of notes.\n") > 0;
}

}  // namespace pantalla::test

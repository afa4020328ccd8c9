#include "support/video_clips.h"

#include <QFile>
#include <QProcess>

namespace pantalla::test {

bool makeClip(const QString& path, const QColor& colour, QSize size,
              std::chrono::milliseconds length, int framesPerSecond) {
    return makeColourSequence(path, {colour}, size, length, framesPerSecond);
}

bool makeColourSequence(const QString& path, const QList<QColor>& colours, QSize size,
                        std::chrono::milliseconds each, int framesPerSecond) {
    QStringList graph;
    QString joined;
    for (qsizetype i = 0; i < colours.size(); ++i) {
        graph.append(QStringLiteral("color=c=0x%1:size=%2x%3:rate=%4:duration=%5[c%6]")
                         .arg(colours.at(i).name(QColor::HexRgb).mid(1))
                         .arg(size.width())
                         .arg(size.height())
                         .arg(framesPerSecond)
                         .arg(static_cast<double>(each.count()) / 1000.0)
                         .arg(i));
        joined += QStringLiteral("[c%1]").arg(i);
    }
    graph.append(joined + QStringLiteral("concat=n=%1:v=1:a=0[out]").arg(colours.size()));
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-filter_complex"), graph.join(u';'),
         QStringLiteral("-map"), QStringLiteral("[out]"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-movflags"),
         QStringLiteral("+faststart"), path});
    if (!ffmpeg.waitForFinished(60'000)) {
        return false;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool writeNotAVideo(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("Not a video: a page of notes.\n") > 0;
}

}  // namespace pantalla::test

#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <chrono>

namespace pantalla::test {

// Writes an H.264 video of one colour to `path` with ffmpeg, its index at the
// front so that it plays while it downloads. Returns false when ffmpeg fails.
bool makeClip(const QString& path, const QColor& colour, QSize size,
              std::chrono::milliseconds length, int framesPerSecond = 25);

}  // namespace pantalla::test

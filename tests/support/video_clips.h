#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include <array>
#include <chrono>

namespace pantalla::test {

// Writes an H.264 video of one colour to `path` with ffmpeg, its index at the
// front so that it plays while it downloads. Returns false when ffmpeg fails.
bool makeClip(const QString& path, const QColor& colour, QSize size,
              std::chrono::milliseconds length, int framesPerSecond = 25);

// Writes an H.264 video showing `colours` in turn, each for `each`, like makeClip.
bool makeColourSequence(const QString& path, const QList<QColor>& colours, QSize size,
                        std::chrono::milliseconds each, int framesPerSecond = 25);

// Writes an H.264 video of four colours in quadrants (top left, top right,
// bottom left, bottom right), its samples in ffmpeg's `pixelFormat` ("yuv422p",
// "yuv420p10le", ...), like makeClip.
bool makeQuadrantClip(const QString& path, const std::array<QColor, 4>& colours, QSize size,
                      std::chrono::milliseconds length, const QString& pixelFormat);

// Writes an H.264 video of grey noise, which hardly compresses: a few seconds
// make megabytes, more than a player reads ahead of what it shows.
bool makeNoiseClip(const QString& path, QSize size, std::chrono::milliseconds length);

// Writes a short text under a video's name, for players to refuse. Returns
// false when the file cannot be written.
bool writeNotAVideo(const QString& path);

}  // namespace pantalla::test

#pragma once

#include "drawn_words.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pantalla::demo {

// A short H.264 video drawn frame by frame here and encoded by ffmpeg, kept in
// `cacheFolder` so that only the first start pays for it. None (with a line on
// standard error) when ffmpeg is missing or fails.
[[nodiscard]] std::optional<QByteArray> demoVideo(const QString& cacheFolder);

// Where the video's frames have words: the title and every second of the count.
[[nodiscard]] DrawnWords demoVideoWords();

}  // namespace pantalla::demo

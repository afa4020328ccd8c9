#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <variant>

namespace pantalla::status {

// The most a picture of the screen may weigh (a 7680 x 4320 one compresses to far less).
inline constexpr qint64 kLargestPicture = qint64{256} * 1024 * 1024;

// Asks the player listening at `socketPath` for a picture of its window:
// the PNG it answers, or why there is none. Waits at most `timeout` in all.
[[nodiscard]] std::variant<QByteArray, QString> requestScreenshot(
    const QString& socketPath, std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace pantalla::status

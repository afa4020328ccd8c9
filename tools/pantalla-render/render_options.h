#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>

namespace pantalla::render {

// What one run of pantalla-render is asked to draw.
struct RenderOptions {
    QString document;  // the display document's file
    // Either one moment (--at) or a contact sheet of one frame every so many seconds.
    std::optional<std::chrono::milliseconds> at;
    std::optional<std::int64_t> sheetEvery;
    QSize size{1920, 1080};
    // What the clock reads at the moment drawn (at second 0 of a sheet); none: now.
    std::optional<QTime> time;
    // Where media without a copy is read from: a folder (the document's own
    // folder unless --media names another) or the media store (--media-base).
    QUrl mediaBase;
    QString output;
};

[[nodiscard]] QString renderUsage();

// The options of a command line (the program's name first), or what is wrong with it.
[[nodiscard]] std::variant<RenderOptions, QString> parseRenderOptions(const QStringList& arguments);

}  // namespace pantalla::render

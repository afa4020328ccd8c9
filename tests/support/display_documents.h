#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace pantalla::test {

// Display documents as the content service sends them, and pictures as the
// media store sends them, made in a test.

[[nodiscard]] QJsonObject pictureElement(const QString& name, int seconds);
[[nodiscard]] QJsonObject videoElement(const QString& name, int seconds);
[[nodiscard]] QJsonObject clockElement(int seconds);
[[nodiscard]] QJsonObject weatherElement(int seconds);
// A text box from second `start` to `end` of the cycle, centred at (x, y) in the section.
[[nodiscard]] QJsonObject overlayAt(double x, double y, int start, int end, const QString& text);

// A section at (x, y) of `width` by `height` template units playing `elements`.
[[nodiscard]] QJsonObject sectionOf(int x, int y, int width, int height, QJsonArray elements,
                                    QJsonArray overlays = {});
[[nodiscard]] QByteArray documentOf(QJsonArray sections, bool vertical = false);

// A PNG of one colour, `side` pixels square; with `noise` each channel of each
// pixel strays by up to 7 from it, so it hardly compresses and its size follows its side.
[[nodiscard]] QByteArray pngOf(const QColor& colour, int side = 16, bool noise = false);

}  // namespace pantalla::test

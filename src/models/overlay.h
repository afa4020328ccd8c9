#pragma once

#include <QString>

#include <cstdint>

namespace pantalla {

class ObjectReader;

// A timed text box over a section, centred on a point given in percent of the section.
struct OverlaySignage {
    QString text;
    std::int64_t start = 0;  // first second of the window, included
    std::int64_t end = 0;    // last second of the window, included
    double x = 0.0;
    double y = 0.0;
    std::int64_t fontSize = 0;
    QString fontFamily;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    QString color;            // hexadecimal colour text, as written in the document
    QString backgroundColor;  // hexadecimal colour text, as written in the document
    bool isActive = true;

    static OverlaySignage fromJson(const ObjectReader& object);
};

}  // namespace pantalla

#pragma once

#include <QString>

#include <functional>

namespace pantalla {

// The player's console: each line goes to standard output at once.
class Console {
public:
    using Sink = std::function<void(const QString& line)>;

    static void writeLine(const QString& line);
    // Sends lines to `sink` instead of standard output (tests); an empty sink restores it.
    // Returns the sink that was installed before.
    static Sink installSink(Sink sink);
};

}  // namespace pantalla

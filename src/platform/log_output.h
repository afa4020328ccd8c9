#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace pantalla {

// How much a line matters, as syslog and the journal number it.
enum class LogPriority : int { critical = 2, error = 3, warning = 4, info = 6, debug = 7 };

struct LogLine {
    QString text;
    LogPriority priority = LogPriority::info;
};

// Where the player's lines end: a file descriptor, one line each, in UTF-8. When
// the player runs under systemd and JOURNAL_STREAM names that descriptor, each
// line starts with its priority as sd-daemon(3) describes ("<4>"), which the
// journal takes off and keeps as the line's priority; the rest is the line as it
// was said. Every line gets the prefix there, so a text that itself starts with
// "<N>" cannot pass for a priority. Elsewhere lines go out unchanged.
class LogOutput {
public:
    using Sink = std::function<void(const LogLine& line)>;

    // Standard output, read against the environment at first use.
    static LogOutput& standardOutput();

    // `journalStream` is JOURNAL_STREAM's value ("device:inode"), or empty.
    LogOutput(int descriptor, const QByteArray& journalStream);

    // Reads JOURNAL_STREAM again (a test that moved the descriptor).
    void readEnvironment();

    // Safe from any thread; a line is never interleaved with another.
    void write(const LogLine& line);

    // Sends lines to `sink` instead of the descriptor (tests); an empty sink restores
    // it. Returns the sink that was installed before.
    Sink installSink(Sink sink);

private:
    int m_descriptor;
    bool m_journal = false;
    std::mutex m_mutex;
    Sink m_sink;
};

}  // namespace pantalla

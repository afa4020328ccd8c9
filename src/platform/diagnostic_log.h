#pragma once

#include "platform/log_output.h"
#include "platform/scheduler.h"

#include <deque>

namespace pantalla {

// Lines that may come in bursts (a display full of failing downloads): every
// line but the loops' console lines. They are queued and written to standard
// output at a limited rate so a burst never floods it. The queue holds at most
// kQueueBytes (counted as the rate is: the characters of each line and its end
// of line), some 20 seconds of output; lines past it are dropped, and one line
// says how many once there is room.
class DiagnosticLog {
public:
    static constexpr qsizetype kBytesPerSecond = qsizetype{12} * 1024;
    static constexpr qsizetype kQueueBytes = qsizetype{256} * 1024;

    // The log of the process.
    static DiagnosticLog& instance();

    ~DiagnosticLog();

    // On the GUI thread (the message handler brings lines from elsewhere there).
    void write(LogLine line);
    // Writes every queued line now, then the count of lines dropped, if any.
    void flush();
    [[nodiscard]] qsizetype pendingLines() const { return static_cast<qsizetype>(m_queue.size()); }
    [[nodiscard]] qsizetype pendingBytes() const { return m_queuedBytes; }

private:
    void drain();
    void queueDropNotice();
    void enqueue(LogLine line);
    void writeFront();

    std::deque<LogLine> m_queue;
    qsizetype m_queuedBytes = 0;
    qsizetype m_dropped = 0;  // lines dropped since the last notice
    TimerHandle m_pause;
};

}  // namespace pantalla

#pragma once

#include "platform/scheduler.h"

#include <QString>

class QLoggingCategory;

#include <deque>

namespace pantalla {

// Lines that may come in bursts (a display full of failing downloads). They are
// queued and written to the console at a limited rate so a burst never floods
// the output. The queue holds at most kQueueBytes (counted as the rate is: the
// characters of each line and its end of line), some 20 seconds of output;
// lines past it are dropped, and one line says how many once there is room.
class DiagnosticLog {
public:
    static constexpr qsizetype kBytesPerSecond = qsizetype{12} * 1024;
    static constexpr qsizetype kQueueBytes = qsizetype{256} * 1024;

    // The log of the process.
    static DiagnosticLog& instance();

    ~DiagnosticLog();

    void write(const QString& line);
    // A failure that was caught and dropped: one line "<category>: <text>",
    // unless the category's warnings are switched off.
    void report(const QLoggingCategory& category, const QString& text);
    // Writes every queued line now, then the count of lines dropped, if any.
    void flush();
    [[nodiscard]] qsizetype pendingLines() const { return static_cast<qsizetype>(m_queue.size()); }
    [[nodiscard]] qsizetype pendingBytes() const { return m_queuedBytes; }

private:
    void drain();
    void queueDropNotice();
    void enqueue(const QString& line);
    void writeFront();

    std::deque<QString> m_queue;
    qsizetype m_queuedBytes = 0;
    qsizetype m_dropped = 0;  // lines dropped since the last notice
    TimerHandle m_pause;
};

}  // namespace pantalla

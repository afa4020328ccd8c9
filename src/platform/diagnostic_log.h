#pragma once

#include "platform/scheduler.h"

#include <QString>

class QLoggingCategory;

#include <deque>

namespace pantalla {

// Lines that may come in bursts (a display full of failing downloads). They are
// queued and written to the console at a limited rate so a burst never floods
// the output; none is dropped.
class DiagnosticLog {
public:
    static constexpr qsizetype kBytesPerSecond = qsizetype{12} * 1024;

    // The log of the process.
    static DiagnosticLog& instance();

    ~DiagnosticLog();

    void write(const QString& line);
    // A failure that was caught and dropped: one line "<category>: <text>",
    // unless the category's warnings are switched off.
    void report(const QLoggingCategory& category, const QString& text);
    // Writes every queued line now.
    void flush();
    [[nodiscard]] qsizetype pendingLines() const { return static_cast<qsizetype>(m_queue.size()); }

private:
    void drain();

    std::deque<QString> m_queue;
    TimerHandle m_pause;
};

}  // namespace pantalla

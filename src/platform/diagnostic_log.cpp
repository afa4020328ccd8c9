#include "platform/diagnostic_log.h"

namespace pantalla {

namespace {

// What a queued line costs, as the budgets count it: its characters and its end of line.
qsizetype costOf(const LogLine& line) {
    return line.text.size() + 1;
}

LogLine dropNotice(qsizetype dropped) {
    return LogLine{
        .text = dropped == 1
                    ? QStringLiteral("pantalla: se omitió 1 línea del registro")
                    : QStringLiteral("pantalla: se omitieron %1 líneas del registro").arg(dropped),
        .priority = LogPriority::warning,
    };
}

}  // namespace

DiagnosticLog& DiagnosticLog::instance() {
    // The output first, so that it outlives the log's last flush.
    LogOutput::standardOutput();
    static DiagnosticLog log;
    return log;
}

DiagnosticLog::~DiagnosticLog() {
    flush();
}

// Once a line has been dropped, the ones after it are dropped too until the
// notice of how many has its place in the queue, so the lines keep their order.
void DiagnosticLog::write(LogLine line) {
    if (m_dropped == 0 && m_queuedBytes + costOf(line) <= kQueueBytes) {
        enqueue(std::move(line));
    } else {
        ++m_dropped;
    }
    if (!m_pause) {
        drain();
    }
}

void DiagnosticLog::flush() {
    m_pause.reset();
    while (!m_queue.empty()) {
        writeFront();
    }
    if (m_dropped > 0) {
        LogOutput::standardOutput().write(dropNotice(std::exchange(m_dropped, 0)));
    }
}

// Writes up to one second's budget (always at least one line), then pauses a
// second; a pause that ends with nothing queued frees the budget again.
void DiagnosticLog::drain() {
    m_pause.reset();
    queueDropNotice();
    if (m_queue.empty()) {
        return;
    }
    qsizetype written = 0;
    while (!m_queue.empty() &&
           (written == 0 || written + m_queue.front().text.size() <= kBytesPerSecond)) {
        written += costOf(m_queue.front());
        writeFront();
    }
    m_pause = Scheduler::current().oneShot(std::chrono::seconds(1), [this] { drain(); });
}

void DiagnosticLog::queueDropNotice() {
    if (m_dropped == 0) {
        return;
    }
    LogLine notice = dropNotice(m_dropped);
    if (m_queuedBytes + costOf(notice) <= kQueueBytes) {
        enqueue(std::move(notice));
        m_dropped = 0;
    }
}

void DiagnosticLog::enqueue(LogLine line) {
    m_queuedBytes += costOf(line);
    m_queue.push_back(std::move(line));
}

void DiagnosticLog::writeFront() {
    m_queuedBytes -= costOf(m_queue.front());
    LogOutput::standardOutput().write(m_queue.front());
    m_queue.pop_front();
}

}  // namespace pantalla

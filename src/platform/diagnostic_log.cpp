#include "platform/diagnostic_log.h"

#include "platform/console.h"

#include <QLoggingCategory>

namespace pantalla {

DiagnosticLog& DiagnosticLog::instance() {
    static DiagnosticLog log;
    return log;
}

DiagnosticLog::~DiagnosticLog() {
    flush();
}

void DiagnosticLog::write(const QString& line) {
    m_queue.push_back(line);
    if (!m_pause) {
        drain();
    }
}

void DiagnosticLog::report(const QLoggingCategory& category, const QString& text) {
    if (category.isWarningEnabled()) {
        write(QLatin1StringView(category.categoryName()) + QStringLiteral(": ") + text);
    }
}

void DiagnosticLog::flush() {
    m_pause.reset();
    while (!m_queue.empty()) {
        Console::writeLine(m_queue.front());
        m_queue.pop_front();
    }
}

// Writes up to one second's budget (always at least one line), then pauses a
// second; a pause that ends with nothing queued frees the budget again.
void DiagnosticLog::drain() {
    m_pause.reset();
    if (m_queue.empty()) {
        return;
    }
    qsizetype written = 0;
    while (!m_queue.empty() &&
           (written == 0 || written + m_queue.front().size() <= kBytesPerSecond)) {
        written += m_queue.front().size() + 1;
        Console::writeLine(m_queue.front());
        m_queue.pop_front();
    }
    m_pause = Scheduler::current().oneShot(std::chrono::seconds(1), [this] { drain(); });
}

}  // namespace pantalla

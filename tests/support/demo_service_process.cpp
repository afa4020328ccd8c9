/*
 * Runs the demo service as a child process, takes its address from the first line it prints and
 * gathers its request lines afterwards. The constructor blocks for that first line; later reads
 * take only what has already arrived.
 */
#include "support/demo_service_process.h"

#include <QDeadlineTimer>

namespace pantalla::test {

using namespace Qt::StringLiterals;

namespace {

// Drawing its pictures and encoding its video can take the service a while.
constexpr int kStartTimeoutMs = 120000;

}  // namespace

DemoServiceProcess::DemoServiceProcess(const QStringList& arguments) {
    // Errors bypass the pipe, so the lines read below come from standard output alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(qEnvironmentVariable("PANTALLA_DEMO_SERVICE"),
                    QStringList{u"--port"_s, u"0"_s, u"--cache"_s, m_cache.path()} + arguments);
    m_clock.start();
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        // Waits in slices of a second, since one read may bring only part of a line.
        m_process.waitForReadyRead(1000);
    }
    const QByteArray printed = m_process.readLine();
    const QByteArray prefix = "pantalla-demo-service: listening on ";
    // On an early exit or a timeout the line doesn't match and m_base stays unset.
    if (printed.startsWith(prefix)) {
        m_base = QUrl(QString::fromUtf8(printed.mid(prefix.size()).trimmed()));
    }
}

DemoServiceProcess::~DemoServiceProcess() {
    m_process.kill();
    m_process.waitForFinished();
}

const QList<DemoServiceProcess::Answered>& DemoServiceProcess::answered() {
    while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.contains(u" -> "_s)) {
            // Stamped when read, not when printed: a line printed at 200 ms but collected at 900
            // gets 900.
            m_answered.append({line, m_clock.elapsed()});
        }
    }
    return m_answered;
}

QStringList DemoServiceProcess::linesStartingWith(const QString& prefix) {
    QStringList lines;
    for (const Answered& request : answered()) {
        if (request.line.startsWith(prefix)) {
            lines.append(request.line);
        }
    }
    return lines;
}

}  // namespace pantalla::test

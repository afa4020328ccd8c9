/*
 * Runs one program to its end, feeding its input and collecting its two output streams separately.
 */
#include "support/process_run.h"

#include <QProcess>

namespace pantalla::test {

ProcessRun runProcess(const QString& program, const QStringList& arguments, const QByteArray& input,
                      const QProcessEnvironment& environment, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    // Programs that read until end of input would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        // A program that could not be started ends here too, with exitCode -1.
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace pantalla::test

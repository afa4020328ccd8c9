#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace pantalla::test {

// How a program run by a test ended; exitCode -1 when it did not end in time.
struct ProcessRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end with `input` on its standard input, killing it
// after `timeout`.
[[nodiscard]] ProcessRun runProcess(
    const QString& program, const QStringList& arguments, const QByteArray& input = {},
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace pantalla::test

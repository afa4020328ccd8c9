/*
 * Sends lines to standard output or to a sink kept in one function-local static, which writing and
 * installing share.
 */
#include "platform/console.h"

#include <cstdio>

namespace pantalla {

namespace {

Console::Sink& installedSink() {
    static Console::Sink sink;
    return sink;
}

void writeToStandardOutput(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // Without the flush, a line sent to a pipe or file could wait in stdio's buffer.
    std::fflush(stdout);
}

}  // namespace

void Console::writeLine(const QString& line) {
    if (const auto& sink = installedSink()) {
        sink(line);
    } else {
        writeToStandardOutput(line);
    }
}

Console::Sink Console::installSink(Sink sink) {
    return std::exchange(installedSink(), std::move(sink));
}

}  // namespace pantalla

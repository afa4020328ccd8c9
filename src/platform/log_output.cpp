/*
 * Encodes log lines and writes them whole to a descriptor, or passes them to an installed sink.
 * Whether lines carry a priority prefix is decided by comparing the descriptor's device and inode
 * with the environment's value, at construction and again on request. One mutex guards that
 * decision, the sink and the writing itself.
 */
#include "platform/log_output.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pantalla {

namespace {

// Whether `journalStream` names the file open at `descriptor`.
bool isJournalStream(int descriptor, const QByteArray& journalStream) {
    const QList<QByteArray> parts = journalStream.split(':');
    // Without exactly one colon the value names no stream, and lines go out without a prefix.
    if (parts.size() != 2) {
        return false;
    }
    bool deviceRead = false;
    bool inodeRead = false;
    const qulonglong device = parts.at(0).toULongLong(&deviceRead);
    const qulonglong inode = parts.at(1).toULongLong(&inodeRead);
    struct stat status {};
    return deviceRead && inodeRead && ::fstat(descriptor, &status) == 0 &&
           static_cast<qulonglong>(status.st_dev) == device &&
           static_cast<qulonglong>(status.st_ino) == inode;
}

// The bytes written for `line`: every line of its text ends in a line feed, and
// carries the priority prefix when `journal`.
QByteArray encodeLine(const LogLine& line, bool journal) {
    const QByteArray prefix =
        journal ? '<' + QByteArray::number(static_cast<int>(line.priority)) + '>' : QByteArray();
    QByteArray bytes;
    // Each part gets its own prefix, since the journal reads line by line: a warning "a\nb"
    // becomes "<4>a\n<4>b\n".
    for (const QStringView part : QStringView(line.text).split(u'\n')) {
        bytes += prefix + part.toUtf8() + '\n';
    }
    return bytes;
}

}  // namespace

LogOutput& LogOutput::standardOutput() {
    static LogOutput output(STDOUT_FILENO, qgetenv("JOURNAL_STREAM"));
    return output;
}

LogOutput::LogOutput(int descriptor, const QByteArray& journalStream)
    : m_descriptor(descriptor), m_journal(isJournalStream(descriptor, journalStream)) {}

void LogOutput::readEnvironment() {
    const std::lock_guard lock(m_mutex);
    m_journal = isJournalStream(m_descriptor, qgetenv("JOURNAL_STREAM"));
}

void LogOutput::write(const LogLine& line) {
    const std::lock_guard lock(m_mutex);
    if (m_sink) {
        // The sink runs with the mutex held, so it must not write to this output or install a
        // sink: the mutex is not recursive.
        m_sink(line);
        return;
    }
    const QByteArray bytes = encodeLine(line, m_journal);
    qsizetype done = 0;
    // A write may take only part of the bytes: if 4 of 10 are taken, the next call starts at
    // offset 4 and asks for 6.
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_descriptor, bytes.constData() + done,
                                        static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // nowhere left to say it
        }
        done += written;
    }
}

LogOutput::Sink LogOutput::installSink(Sink sink) {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_sink, std::move(sink));
}

}  // namespace pantalla

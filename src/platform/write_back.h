#pragma once

#include <QtGlobal>

namespace pantalla {

// Keeps a large file being written from piling up in memory unwritten: each
// stretch is handed to the disk as soon as it is written, and the one before it
// is waited for, so at most two stretches are in flight and the flush at the
// end finds little left to do. Where the system offers no such call, nothing
// happens and the final flush does the whole work.
class WriteBack {
public:
    static constexpr qint64 kStretch = qint64{8} * 1024 * 1024;

    // `fd` is the open file, written from its start, only by its owner.
    explicit WriteBack(int fd) : m_fd(fd) {}

    // Tells that `bytes` more were written at the end of the file.
    void wrote(qint64 bytes);

private:
    int m_fd;
    qint64 m_written = 0;        // bytes written so far
    qint64 m_handed = 0;         // bytes already handed to the disk
    qint64 m_lastStretchAt = 0;  // where the last stretch handed over begins
};

}  // namespace pantalla

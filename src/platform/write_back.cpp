#include "platform/write_back.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace pantalla {

void WriteBack::wrote(qint64 bytes) {
    m_written += bytes;
    if (m_fd < 0 || m_written - m_handed < kStretch) {
        return;
    }
#ifdef Q_OS_LINUX
    // Failures only leave more to the final flush, which reports them.
    ::sync_file_range(m_fd, m_handed, m_written - m_handed, SYNC_FILE_RANGE_WRITE);
    if (m_handed > 0) {
        ::sync_file_range(
            m_fd, m_lastStretchAt, m_handed - m_lastStretchAt,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
#endif
    m_lastStretchAt = m_handed;
    m_handed = m_written;
}

}  // namespace pantalla

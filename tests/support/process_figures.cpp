#include "support/process_figures.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT
#else
#include <malloc.h>
#endif

namespace pantalla::test {

std::size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

HeapGrowth::HeapGrowth() : m_start(heapBytesInUse()), m_peak(m_start) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { sample(); });
    m_asleep =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { sample(); });
}

HeapGrowth::~HeapGrowth() {
    QObject::disconnect(m_awake);
    QObject::disconnect(m_asleep);
}

void HeapGrowth::sample() {
    m_peak = std::max(m_peak, heapBytesInUse());
}

std::size_t HeapGrowth::peak() const {
    return std::max(m_peak, heapBytesInUse()) - m_start;
}

int openFileDescriptors() {
    // Less the one the listing itself holds open while it reads.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size()) -
           1;
}

namespace {

// A figure of /proc/self/status given in kB, such as "VmRSS", in bytes; 0 if absent.
std::size_t statusFigure(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            const QByteArray kilobytes = line.mid(prefix.size()).trimmed().split(' ').value(0);
            return static_cast<std::size_t>(kilobytes.toULongLong()) * 1024;
        }
    }
    return 0;
}

}  // namespace

std::size_t residentBytes() {
    return statusFigure("VmRSS");
}

std::size_t residentPeakBytes() {
    return statusFigure("VmHWM");
}

bool restartResidentPeak() {
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}  // namespace pantalla::test

#pragma once

#include <QMetaObject>

#include <cstddef>

namespace pantalla::test {

// Bytes the process's heap holds for its allocations now (ASan's count in a
// sanitized build, the C library's otherwise).
[[nodiscard]] std::size_t heapBytesInUse();
// The most heap the process holds while this lives, over what it held at the
// start, read each time this thread's event loop wakes or goes to sleep. Unlike
// the resident peak it leaves out memory freed and kept back by the sanitizer.
class HeapGrowth {
public:
    HeapGrowth();
    ~HeapGrowth();
    HeapGrowth(const HeapGrowth&) = delete;
    HeapGrowth& operator=(const HeapGrowth&) = delete;

    [[nodiscard]] std::size_t peak() const;

private:
    void sample();

    std::size_t m_start;
    std::size_t m_peak;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_asleep;
};

// File descriptors the process has open now.
[[nodiscard]] int openFileDescriptors();
// The process's resident memory now, in bytes (VmRSS).
[[nodiscard]] std::size_t residentBytes();
// The most resident memory the process has held since the last
// restartResidentPeak, or since it started, in bytes (VmHWM).
[[nodiscard]] std::size_t residentPeakBytes();
// Starts the peak over from the resident memory of now; false where the
// system does not allow it.
[[nodiscard]] bool restartResidentPeak();

}  // namespace pantalla::test

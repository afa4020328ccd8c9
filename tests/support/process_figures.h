#pragma once

#include <cstddef>

namespace pantalla::test {

// Bytes the process's heap holds for its allocations now (ASan's count in a
// sanitized build, the C library's otherwise).
[[nodiscard]] std::size_t heapBytesInUse();
// File descriptors the process has open now.
[[nodiscard]] int openFileDescriptors();

}  // namespace pantalla::test

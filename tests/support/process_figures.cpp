#include "support/process_figures.h"

#include <QDir>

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

int openFileDescriptors() {
    // Less the one the listing itself holds open while it reads.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size()) -
           1;
}

}  // namespace pantalla::test

/*
 * Parks a task on the lane that reports it is running, then blocks on a gate opened by the first
 * release.
 */
#include "support/disk_hold.h"

namespace pantalla::test {

DiskHold::DiskHold(QThreadPool& lane) {
    auto started = std::make_shared<QSemaphore>();
    lane.start([gate = m_gate, started] {
        started->release();
        gate->acquire();
    });
    started->acquire();
}

void DiskHold::release() {
    if (!std::exchange(m_released, true)) {
        m_gate->release();
    }
}

}  // namespace pantalla::test

#include "support/disk_hold.h"

#include "services/background_file_writer.h"

#include <QThreadPool>

namespace pantalla::test {

DiskHold::DiskHold() {
    auto started = std::make_shared<QSemaphore>();
    BackgroundFileWriter::diskWorkers().start([gate = m_gate, started] {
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

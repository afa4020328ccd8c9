/*
 * Gives each lane a single thread, so jobs on one lane never overlap; destruction blocks until all
 * have drained.
 */
#include "services/disk_worker.h"

namespace pantalla {

DiskWorker::DiskWorker() {
    m_writes.setMaxThreadCount(1);
    m_housekeeping.setMaxThreadCount(1);
    m_pruning.setMaxThreadCount(1);
}

DiskWorker::~DiskWorker() {
    waitForDone();
}

void DiskWorker::waitForDone() {
    m_pruning.waitForDone();
    m_housekeeping.waitForDone();
    m_writes.waitForDone();
}

}  // namespace pantalla

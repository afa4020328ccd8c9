#pragma once

#include <QSemaphore>

#include <memory>

namespace pantalla::test {

// Keeps the disk worker of the downloads busy from its construction until it is
// released (or destroyed), so a test sees what the player does while the disk
// does not move.
class DiskHold {
public:
    // Returns once the worker is held.
    DiskHold();
    ~DiskHold() { release(); }
    DiskHold(const DiskHold&) = delete;
    DiskHold& operator=(const DiskHold&) = delete;

    void release();

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

}  // namespace pantalla::test

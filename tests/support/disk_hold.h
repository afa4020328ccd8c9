#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace pantalla::test {

// Keeps a lane of the disk worker busy from its construction until it is
// released (or destroyed), so a test sees what the player does while the disk
// does not move.
class DiskHold {
public:
    // Returns once `lane` is held.
    explicit DiskHold(QThreadPool& lane);
    ~DiskHold() { release(); }
    DiskHold(const DiskHold&) = delete;
    DiskHold& operator=(const DiskHold&) = delete;

    void release();

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

}  // namespace pantalla::test

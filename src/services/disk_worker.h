#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <type_traits>
#include <utility>

namespace pantalla {

// Where the player's file work happens, so that the GUI thread never waits for
// the disk. Three lanes of one thread each: the bodies of downloads and copies
// are written on one, pruning runs on another, and the short steps of loads
// and transfers (looking files up, stamping their use, validators) on the
// third, so a long prune holds back neither a download's writes nor a load.
// Whoever owns it finishes the work queued on every lane when it goes.
class DiskWorker {
public:
    DiskWorker();
    ~DiskWorker();
    DiskWorker(const DiskWorker&) = delete;
    DiskWorker& operator=(const DiskWorker&) = delete;

    [[nodiscard]] QThreadPool& writes() { return m_writes; }
    [[nodiscard]] QThreadPool& housekeeping() { return m_housekeeping; }
    [[nodiscard]] QThreadPool& pruning() { return m_pruning; }

    // Runs `job` on the housekeeping lane and answers its result on the
    // awaiting thread. The job must not throw; it answers its failures.
    template <typename Job>
    [[nodiscard]] auto run(Job job) -> QCoro::Task<decltype(job())> {
        QFuture<decltype(job())> done = QtConcurrent::run(&m_housekeeping, std::move(job));
        if constexpr (std::is_void_v<decltype(job())>) {
            co_await done;
        } else {
            auto result = co_await done;
            co_return result;
        }
    }

    // Waits until every lane is idle (tests, and the end of the program).
    void waitForDone();

private:
    QThreadPool m_writes;
    QThreadPool m_housekeeping;
    QThreadPool m_pruning;
};

}  // namespace pantalla

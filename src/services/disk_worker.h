#pragma once

#include "services/background_file_writer.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

namespace pantalla {

// Runs `work` on the disk worker, after the files queued before it, and
// answers its result on the GUI thread. `work` must touch no GUI-thread state
// and must not throw.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onDiskWorker(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto result = std::make_shared<std::optional<Result>>();
    auto done = std::make_shared<Completion>();
    BackgroundFileWriter::diskWorkers().start([work = std::move(work), result, done] {
        *result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done] { done->succeed(); }, Qt::QueuedConnection);
    });
    co_await *done;
    co_return std::move(**result);
}

}  // namespace pantalla

#pragma once

#include "services/http_get.h"

#ifndef Q_MOC_RUN  // moc cannot parse the coroutine headers
#include "platform/completion.h"
#endif

#include <QCoroTask>
#include <QString>

#include <memory>

class QThreadPool;

namespace pantalla {

// Writes one file without the GUI thread ever touching the disk. The disk
// worker's lane creates the target's folder and a temporary file beside the
// target, writes the pieces handed over in order, and at `commit` flushes the
// file and renames it onto the target; the GUI thread only hears that the file
// is complete. A writer dropped without a commit, or whose writing failed,
// leaves no file behind.
class BackgroundFileWriter final : public BodySink {
    Q_OBJECT

public:
    // Above this many bytes waiting for the disk the writer is full; it has room
    // again once the worker has brought them under the low mark.
    static constexpr qint64 kHighMark = qint64{16} * 1024 * 1024;
    static constexpr qint64 kLowMark = qint64{4} * 1024 * 1024;

    // Writes on `lane` (one thread), which must outlive the writing. A
    // temporary file that cannot be made fails the next piece and the commit.
    BackgroundFileWriter(const QString& path, QThreadPool& lane);
    ~BackgroundFileWriter() override;
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Queues a piece; throws the first failure the disk worker has reported.
    void take(QByteArray piece) override;
    [[nodiscard]] bool isFull() const override;
    // Bytes handed over and not yet written.
    [[nodiscard]] qint64 pendingBytes() const;

    // Waits until every piece is written, flushed and the file renamed onto the
    // target; throws the failure that stopped it instead (the target is then
    // untouched and the temporary file removed).
    [[nodiscard]] QCoro::Task<void> commit();
    // Waits until the temporary file is removed; the target stays untouched.
    [[nodiscard]] QCoro::Task<void> discard();

private:
    struct Shared;
    enum class Ending { Commit, Discard };

    QCoro::Task<void> end(Ending ending);
    void onWorkerEnded(const QString& failure);
    void onRoomMade();

    std::shared_ptr<Shared> m_shared;
    Completion m_ended;
};

}  // namespace pantalla

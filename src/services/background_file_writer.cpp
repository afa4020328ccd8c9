#include "services/background_file_writer.h"

#include "platform/write_back.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace pantalla {

// What the GUI side and the disk worker share; the mutex guards every field
// but `file`, which only the one running worker touches.
struct BackgroundFileWriter::Shared {
    std::mutex mutex;
    QThreadPool* lane = nullptr;
    QString path;
    std::unique_ptr<QSaveFile> file;     // made by the worker, at its first run
    std::optional<WriteBack> writeBack;  // with the file
    bool openTried = false;
    std::deque<QByteArray> queue;
    qint64 pending = 0;
    bool workerRunning = false;
    bool waitingForRoom = false;
    std::optional<Ending> ending;
    QString failure;                           // the first write failure; empty while there is none
    BackgroundFileWriter* listener = nullptr;  // the GUI side, while it lives

    void startWorker(const std::shared_ptr<Shared>& self);
    void work();
    QString open();
    QString finish(Ending ending);
    // Tells the GUI side on its own thread; a writer already gone hears nothing.
    template <typename Call>
    void tellListener(Call call);
};

namespace {

[[noreturn]] void failWith(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// The system's reason, read at once: Qt may only say "Unknown error".
QString failureOf(const QSaveFile& file) {
    const int code = errno;
    const QString reason = code != 0 ? qt_error_string(code) : file.errorString();
    return QStringLiteral("no se pudo escribir %1: %2").arg(file.fileName(), reason);
}

}  // namespace

template <typename Call>
void BackgroundFileWriter::Shared::tellListener(Call call) {
    if (listener != nullptr) {
        QMetaObject::invokeMethod(
            listener, [target = listener, call] { call(*target); }, Qt::QueuedConnection);
    }
}

void BackgroundFileWriter::Shared::startWorker(const std::shared_ptr<Shared>& self) {
    if (!std::exchange(workerRunning, true)) {
        lane->start([self] { self->work(); });
    }
}

// Writes what is queued, then ends the file once the GUI side asked for it.
void BackgroundFileWriter::Shared::work() {
    std::unique_lock lock(mutex);
    if (!std::exchange(openTried, true) && ending != Ending::Discard) {
        lock.unlock();
        const QString openFailure = open();
        lock.lock();
        if (failure.isEmpty()) {
            failure = openFailure;
        }
    }
    while (true) {
        if (queue.empty() || ending == Ending::Discard) {
            if (!ending) {
                workerRunning = false;
                return;
            }
            queue.clear();
            pending = 0;
            const Ending asked = *ending;
            lock.unlock();
            const QString endFailure = finish(asked);
            lock.lock();
            tellListener(
                [endFailure](BackgroundFileWriter& writer) { writer.onWorkerEnded(endFailure); });
            return;  // the worker stays marked running: this file is done
        }
        const QByteArray piece = std::move(queue.front());
        queue.pop_front();
        const bool skip = !failure.isEmpty();
        lock.unlock();
        QString writeFailure;
        errno = 0;
        if (skip) {
            // The file failed before: the rest is dropped.
        } else if (file->write(piece) == piece.size()) {
            writeBack->wrote(piece.size());
        } else {
            writeFailure = failureOf(*file);
        }
        lock.lock();
        if (failure.isEmpty()) {
            failure = writeFailure;
        }
        pending -= piece.size();
        if (waitingForRoom && pending < kLowMark) {
            waitingForRoom = false;
            tellListener([](BackgroundFileWriter& writer) { writer.onRoomMade(); });
        }
    }
}

// Runs on the worker: makes the folder and the temporary file.
QString BackgroundFileWriter::Shared::open() {
    auto made = std::make_unique<QSaveFile>(path);
    QDir().mkpath(QFileInfo(path).path());
    // Unbuffered: the pieces are large, and a buffer of the file's own would
    // only copy them once more.
    if (!made->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return QStringLiteral("no se pudo crear %1: %2").arg(path, made->errorString());
    }
    // From now on the file is used only by the lane's runs, on whichever thread.
    made->moveToThread(nullptr);
    writeBack.emplace(made->handle());
    file = std::move(made);
    return {};
}

// Runs on the worker: flushes and renames, or drops the temporary file.
QString BackgroundFileWriter::Shared::finish(Ending asked) {
    QString endFailure;
    if (asked == Ending::Commit && !file) {
        return failure;
    }
    if (asked == Ending::Commit) {
        // `failure` is read without the lock: only this worker writes it now.
        endFailure = failure;
        errno = 0;
        if (endFailure.isEmpty() && !file->commit()) {
            endFailure = failureOf(*file);
        }
    }
    file.reset();  // an uncommitted QSaveFile removes its temporary file
    return endFailure;
}

BackgroundFileWriter::BackgroundFileWriter(const QString& path, QThreadPool& lane)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->lane = &lane;
    m_shared->path = path;
    m_shared->listener = this;
    // The temporary file is made at once, on the lane.
    const std::lock_guard lock(m_shared->mutex);
    m_shared->startWorker(m_shared);
}

BackgroundFileWriter::~BackgroundFileWriter() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->listener = nullptr;
    if (!m_shared->ending) {
        m_shared->ending = Ending::Discard;
        m_shared->startWorker(m_shared);
    }
}

void BackgroundFileWriter::take(QByteArray piece) {
    const std::lock_guard lock(m_shared->mutex);
    if (!m_shared->failure.isEmpty()) {
        failWith(m_shared->failure);
    }
    if (m_shared->ending) {
        throw std::logic_error("a piece came after the end of the file");
    }
    if (piece.isEmpty()) {
        return;
    }
    m_shared->pending += piece.size();
    m_shared->queue.push_back(std::move(piece));
    m_shared->startWorker(m_shared);
}

bool BackgroundFileWriter::isFull() const {
    const std::lock_guard lock(m_shared->mutex);
    const bool full = m_shared->pending > kHighMark;
    m_shared->waitingForRoom = m_shared->waitingForRoom || full;
    return full;
}

qint64 BackgroundFileWriter::pendingBytes() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->pending;
}

QCoro::Task<void> BackgroundFileWriter::commit() {
    return end(Ending::Commit);
}

QCoro::Task<void> BackgroundFileWriter::discard() {
    return end(Ending::Discard);
}

QCoro::Task<void> BackgroundFileWriter::end(Ending ending) {
    {
        const std::lock_guard lock(m_shared->mutex);
        if (!m_shared->ending) {
            m_shared->ending = ending;
            m_shared->startWorker(m_shared);
        }
    }
    co_await m_ended;
}

void BackgroundFileWriter::onWorkerEnded(const QString& failure) {
    if (failure.isEmpty()) {
        m_ended.succeed();
    } else {
        m_ended.fail(std::make_exception_ptr(std::runtime_error(failure.toStdString())));
    }
}

void BackgroundFileWriter::onRoomMade() {
    Q_EMIT hasRoom();
}

}  // namespace pantalla

/*
 * Replaces a file through a coroutine loop that keeps writing while m_next holds content, with
 * m_writing keeping a second loop from starting.
 */
#include "services/replaced_file.h"

#include "platform/log_categories.h"
#include "services/background_file_writer.h"

#include <QPointer>

namespace pantalla {

ReplacedFile::ReplacedFile(QString path, QThreadPool& lane, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_lane(lane) {}

void ReplacedFile::write(QByteArray content) {
    m_next = std::move(content);
    if (!m_writing) {
        writeWaiting();
    }
}

QCoro::Task<void> ReplacedFile::writeWaiting() {
    const QPointer<ReplacedFile> self(this);
    m_writing = true;
    while (m_next) {
        // Emptying m_next before the wait leaves room for newer content: if B and then C arrive
        // while A is written, only C follows.
        const QByteArray content = *std::exchange(m_next, std::nullopt);
        QString failure;
        try {
            BackgroundFileWriter writer(m_path, m_lane);
            writer.take(content);
            co_await writer.commit();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) {
            co_return;
        }
        if (failure != m_lastFailure && !failure.isEmpty()) {
            qCWarning(lcOperator).noquote() << failure;
        }
        m_lastFailure = failure;
        Q_EMIT written(failure);
        // A slot of written may have deleted this object, so no member is touched before this
        // check.
        if (!self) {
            co_return;
        }
    }
    m_writing = false;
}

}  // namespace pantalla

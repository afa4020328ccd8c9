#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class QThreadPool;

namespace pantalla {

// A small file that others read whole (a status, metrics), replaced with the
// latest content given: written to a temporary file beside it on the disk
// worker's lane and renamed onto it, so a reader never sees half of one. One
// write is under way at a time; content given meanwhile replaces what waits.
class ReplacedFile : public QObject {
    Q_OBJECT

public:
    ReplacedFile(QString path, QThreadPool& lane, QObject* parent = nullptr);

    [[nodiscard]] const QString& path() const { return m_path; }
    void write(QByteArray content);
    // Whether a write is under way or waiting.
    [[nodiscard]] bool isBusy() const { return m_writing || m_next.has_value(); }

Q_SIGNALS:
    // A write ended; `failure` is empty when the file was replaced.
    void written(const QString& failure);

private:
    QCoro::Task<void> writeWaiting();

    QString m_path;
    QThreadPool& m_lane;
    std::optional<QByteArray> m_next;
    bool m_writing = false;
    QString m_lastFailure;  // told once until it changes
};

}  // namespace pantalla

#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>

namespace pantalla {

// One transfer of a media file into the cache. Every caller that asks for the
// same file while it runs awaits this same transfer.
class MediaDownload : public QObject {
    Q_OBJECT

public:
    // The transfer under way into `path`, or a new one of `url` started now.
    [[nodiscard]] static std::shared_ptr<MediaDownload> into(const QString& path,
                                                             const QString& url);

    // Waits for the transfer's end: the path of the complete file, or its failure.
    [[nodiscard]] static QCoro::Task<QString> result(std::shared_ptr<MediaDownload> download);

    MediaDownload(QString path, QString url);

Q_SIGNALS:
    void finished();

private:
    static QCoro::Task<void> run(std::shared_ptr<MediaDownload> download);
    QCoro::Task<void> transfer() const;

    QString m_path;
    QString m_url;
    bool m_done = false;
    std::exception_ptr m_failure;
};

}  // namespace pantalla

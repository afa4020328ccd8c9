#include "services/http_get.h"

#include "platform/scheduler.h"
#include "services/service_error.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>
#include <memory>

namespace pantalla {

namespace {

// The client reports the statuses from this one on as errors of its own.
constexpr int kFirstErrorStatus = 400;

// How much of a body may wait in the client before the socket is no longer read.
constexpr qint64 kReadBuffer = qint64{256} * 1024;

// Watches one reply: feeds its body to the sink as fast as the sink takes it,
// and aborts it when it stalls, when the status is not wanted, when the body
// goes past its limit or when the sink fails.
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    ReplyWatch(QNetworkReply* reply, StatusFilter wanted, BodySink& sink, BodyLimit limit)
        : m_reply(reply), m_wanted(std::move(wanted)), m_sink(sink), m_limit(std::move(limit)) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onProgress(); });
        // A sink that caught up is progress too: the disk, not the sender, was slow.
        QObject::connect(&sink, &BodySink::hasRoom, this, [this] {
            onProgress();
            Q_EMIT moved();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [this] { restartStallTimer(); });
        QObject::connect(reply, &QNetworkReply::redirected, reply, [this] { restartStallTimer(); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [this](qint64 received, qint64 total) {
                             m_received = received;
                             m_total = total;
                         });
    }

    [[nodiscard]] int status() const {
        return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Whether the finished reply still holds body that waits for the sink's room.
    [[nodiscard]] bool bodyWaitsForSink() const {
        return !m_refused && !m_sinkFailure && !m_stalled &&
               m_reply->error() == QNetworkReply::NoError && m_reply->bytesAvailable() > 0 &&
               m_sink.isFull();
    }

    // After the reply finished: the head, or the failure that ended it.
    HttpResponseHead result() {
        m_stallTimer.reset();  // the transfer is over
        if (m_reply->error() == QNetworkReply::NoError) {
            takeBody();
        }
        if (m_sinkFailure) {
            std::rethrow_exception(m_sinkFailure);
        }
        if (m_stalled) {
            throw TransportError(QStringLiteral("sin respuesta durante %1 s: %2")
                                     .arg(kStallTimeout.count())
                                     .arg(m_reply->url().toDisplayString()));
        }
        if (isTransportFailure()) {
            throw TransportError(m_reply->errorString());
        }
        if (isCutShort()) {
            throw TransportError(QStringLiteral("respuesta incompleta: %1 de %2 bytes: %3")
                                     .arg(m_received)
                                     .arg(m_total)
                                     .arg(m_reply->url().toDisplayString()));
        }
        HttpResponseHead head;
        head.status = status();
        if (m_reply->hasRawHeader("Content-Type")) {
            head.contentType = m_reply->rawHeader("Content-Type");
        }
        head.validators = {m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified")};
        return head;
    }

Q_SIGNALS:
    // The sink took more of the body, or the transfer stalled.
    void moved();

private:
    // The client reports statuses of 400 and above as errors too; those are
    // answers, which the caller judges by their status. An error under any
    // other status is a fault of the transfer, such as a compressed body that
    // would not expand (which the client files under an unknown content error):
    // what came before the fault must not pass for the whole body.
    [[nodiscard]] bool isTransportFailure() const {
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::NoError || m_refused) {
            return false;
        }
        return status() < kFirstErrorStatus || error < QNetworkReply::ContentAccessDenied;
    }

    // The client may take a connection closed early for the end of the body;
    // an uncompressed body shorter than its Content-Length was cut.
    [[nodiscard]] bool isCutShort() const {
        return !m_refused && m_total > 0 && m_received < m_total &&
               !m_reply->hasRawHeader("Content-Encoding");
    }

    void onStall() {
        m_stalled = true;
        abortLater();
        Q_EMIT moved();
    }

    // Aborting from inside one of the reply's own signals or a timer callback
    // would end the transfer under our feet; the abort waits for the event loop.
    void abortLater() {
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    void restartStallTimer() {
        if (m_stallTimer) {
            m_stallTimer->restart();
        }
    }

    void onProgress() {
        restartStallTimer();
        takeBody();
    }

    void takeBody() {
        if (m_refused || m_sinkFailure) {
            return;
        }
        if (!m_wanted(status())) {
            m_refused = true;  // the status alone answers; the body is not read
            abortLater();
            return;
        }
        try {
            while (m_reply->bytesAvailable() > 0 && !m_sink.isFull()) {
                QByteArray piece = m_reply->read(kReadBuffer);
                if (piece.isEmpty()) {
                    break;
                }
                m_taken += piece.size();
                if (m_taken > m_limit.bytes) {
                    throw BodyTooLarge(m_limit.exceeded);
                }
                m_sink.take(std::move(piece));
            }
        } catch (...) {
            m_sinkFailure = std::current_exception();
            abortLater();
        }
    }

    QNetworkReply* m_reply;
    StatusFilter m_wanted;
    BodySink& m_sink;
    BodyLimit m_limit;
    qint64 m_taken = 0;  // body bytes handed to the sink so far
    // One timer for the whole transfer, started again on every sign of progress.
    TimerHandle m_stallTimer = Scheduler::current().oneShot(kStallTimeout, [this] { onStall(); });
    qint64 m_received = 0;
    qint64 m_total = -1;
    bool m_stalled = false;
    bool m_refused = false;
    std::exception_ptr m_sinkFailure;
};

}  // namespace

QCoro::Task<HttpResponseHead> httpGet(QNetworkAccessManager& network, QUrl url, StatusFilter wanted,
                                      BodySink& sink, BodyLimit limit, CacheValidators held) {
    QNetworkRequest request(url);
    if (!held.etag.isEmpty()) {
        request.setRawHeader("If-None-Match", held.etag);
    }
    if (!held.lastModified.isEmpty()) {
        request.setRawHeader("If-Modified-Since", held.lastModified);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The client's own guard against bodies that expand far fails any body that
    // grows past 10 MiB at a high ratio, as a document of repeated text does,
    // and with a reason of its own; the limit bounds every body instead.
    request.setDecompressedSafetyCheckThreshold(-1);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(kReadBuffer);
    ReplyWatch watch(reply.get(), std::move(wanted), sink, std::move(limit));
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    // The end of the transfer may come while the sink still catches up.
    while (watch.bodyWaitsForSink()) {
        co_await qCoro(&watch, &ReplyWatch::moved);
    }
    co_return watch.result();
}

}  // namespace pantalla

#include "http_get.moc"

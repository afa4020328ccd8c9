#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace pantalla {

// What tells one version of a resource from another, as its server sent them:
// the ETag and Last-Modified headers (empty when absent).
struct CacheValidators {
    QByteArray etag;
    QByteArray lastModified;

    [[nodiscard]] bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    friend bool operator==(const CacheValidators&, const CacheValidators&) = default;
};

// The final response of a GET, after its redirects.
struct HttpResponseHead {
    int status = 0;
    std::optional<QByteArray> contentType;  // none: no Content-Type header
    CacheValidators validators;
};

// The most body a transfer takes, counted as the client hands it over (after
// any decompression), and the reason its failure gives past that.
struct BodyLimit {
    qint64 bytes = 0;
    QString exceeded;
};

// Decides from the final status whether the body is wanted at all.
using StatusFilter = std::function<bool(int status)>;

// Receives the wanted body piece by piece, in order; a throw from `take` ends the
// transfer with that failure. A sink that falls behind the network says so with
// `isFull`: the client then stops reading, the socket's buffer fills and the
// sender waits, until the sink emits `hasRoom`.
class BodySink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void take(QByteArray piece) = 0;
    [[nodiscard]] virtual bool isFull() const { return false; }

Q_SIGNALS:
    void hasRoom();
};

// A body kept whole in memory, such as a display document; the transfer's
// BodyLimit is what keeps it small.
class MemorySink final : public BodySink {
public:
    void take(QByteArray piece) override { m_body.append(piece); }
    [[nodiscard]] const QByteArray& body() const { return m_body; }

private:
    QByteArray m_body;
};

inline constexpr int kMaxRedirects = 5;
// A request that makes no progress for this long fails like a transport error.
inline constexpr std::chrono::seconds kStallTimeout{30};

// Sends one plain GET through `network`: the client's standard headers,
// compressed bodies expanded, at most kMaxRedirects redirects, TLS
// certificates verified. The body streams into `sink` when `wanted` accepts
// the status, so a body of any size passes through little memory; the sink must
// outlive the awaited task. A body past `limit` ends the transfer at once with
// BodyTooLarge, before the sink sees any of that piece. Network failures throw
// TransportError; a failure of the sink is rethrown. With the validators of a
// copy already `held`, the request is conditional, and a 304 answer says the
// copy is still current.
[[nodiscard]] QCoro::Task<HttpResponseHead> httpGet(QNetworkAccessManager& network, QUrl url,
                                                    StatusFilter wanted, BodySink& sink,
                                                    BodyLimit limit, CacheValidators held = {});

}  // namespace pantalla

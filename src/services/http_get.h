#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace pantalla {

// The final response of a GET, after its redirects.
struct HttpResponseHead {
    int status = 0;
    std::optional<QByteArray> contentType;  // none: no Content-Type header
};

// Decides from the final status whether the body is wanted at all.
using StatusFilter = std::function<bool(int status)>;
// Receives the wanted body piece by piece, in order; a throw ends the transfer
// with that failure.
using BodySink = std::function<void(QByteArrayView piece)>;

inline constexpr int kMaxRedirects = 5;
// A request that makes no progress for this long fails like a transport error.
inline constexpr std::chrono::seconds kStallTimeout{30};

// Sends one plain GET with a client of its own: the client's standard headers,
// compressed bodies expanded, at most kMaxRedirects redirects, TLS certificates
// verified. The body streams into `sink` when `wanted` accepts the status, so a
// body of any size passes through little memory. Network failures throw
// TransportError; a failure of the sink is rethrown.
[[nodiscard]] QCoro::Task<HttpResponseHead> httpGet(QUrl url, StatusFilter wanted, BodySink sink);

}  // namespace pantalla

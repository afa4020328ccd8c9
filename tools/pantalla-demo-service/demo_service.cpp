/*
 * Answers the demo's HTTP requests through routes bound once in the constructor. Handlers test the
 * id or name taken from the path before they hand it to the pairing register or the media library,
 * both held by reference. A POST to the pairing page changes the register, and what the register
 * then says decides whether devices() gives a document or a 404. Which variant of the document
 * goes out depends only on a clock started in the constructor and the configured period.
 */
#include "demo_service.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace pantalla::demo {

namespace {

using Status = QHttpServerResponse::StatusCode;

// Only the title is escaped; body goes in as markup, so callers must pass text that is already fit
// for HTML. Both values are put in by one arg() call, so a %1 inside the title or body would not
// be expanded again.
QHttpServerResponse html(const QString& title, const QString& body, Status status = Status::Ok) {
    const QString page =
        uR"(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>body{font-family:sans-serif;background:#0b1d2e;color:#fff;text-align:center;padding:3em 1em}
code{background:#124e5c;padding:.2em .4em;border-radius:4px;word-break:break-all}
button{font-size:1.3em;padding:.6em 1.4em;border:0;border-radius:8px;background:#ffd166;color:#0b1d2e}</style>
</head><body><h1>%1</h1>%2</body></html>
)"_s.arg(title.toHtmlEscaped(), body);
    return QHttpServerResponse("text/html; charset=utf-8", page.toUtf8(), status);
}

QHttpServerResponse notFound() {
    return QHttpServerResponse("text/plain; charset=utf-8", "No encontrado\n", Status::NotFound);
}

const char* methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        default:
            return "other";
    }
}

}  // namespace

DemoService::DemoService(PairingRegister& pairing, const MediaLibrary& media,
                         Orientation orientation,
                         std::optional<std::chrono::milliseconds> varyEvery)
    : m_pairing(pairing), m_media(media), m_orientation(orientation), m_varyEvery(varyEvery) {
    // Started before any route exists, since currentVariant() reads the elapsed time on behalf of
    // a handler.
    m_sinceStart.start();
    using Method = QHttpServerRequest::Method;
    // The handlers capture this and reach the register and library through it, so those two must
    // outlive the service.
    m_server.route(u"/device/<arg>/devices"_s, Method::Get,
                   [this](const QString& id) { return devices(id); });
    m_server.route(u"/device/<arg>/new"_s, Method::Get | Method::Post,
                   [this](const QString& id, const QHttpServerRequest& request) {
                       return pairingPage(id, request.method());
                   });
    m_server.route(u"/media/<arg>"_s, Method::Get,
                   [this](const QString& name, const QHttpServerRequest& request) {
                       return mediaFile(name, request.value("If-None-Match"));
                   });
    // Runs once a handler has produced its response, so the line can carry the final status, 404
    // and 304 included.
    m_server.afterRequest([](QHttpServerResponse&& response, const QHttpServerRequest& request) {
        std::printf("%s %s -> %d\n", methodName(request.method()),
                    qPrintable(request.url().path(QUrl::FullyEncoded)),
                    static_cast<int>(response.statusCode()));
        std::fflush(stdout);
        return std::move(response);
    });
}

quint16 DemoService::listen(quint16 port) {
    // Loopback only: the demo pairs any screen that asks, so it must not face a network.
    return m_server.listen(QHostAddress::LocalHost, port);
}

QHttpServerResponse DemoService::devices(const QString& id) {
    // The order matters: screenAsks() is reached only with an id that passed the format test, so
    // malformed ids do not get to the register.
    if (!PairingRegister::isValidId(id) || !m_pairing.screenAsks(id)) {
        return notFound();
    }
    return QHttpServerResponse("application/json; charset=utf-8",
                               sampleDocument(id, m_orientation, currentVariant()));
}

// Every screen sees the same variant at the same time, whenever it first asked.
Variant DemoService::currentVariant() const {
    // Without a period the document stays the full one; the test for zero also guards the division
    // below.
    if (!m_varyEvery || m_varyEvery->count() <= 0) {
        return Variant::full;
    }
    // Whole periods since the start, wrapped into the range of variants: with a period of 30 s, 95
    // s after the start gives 3, then 3 % kVariantCount.
    const qint64 periods = m_sinceStart.elapsed() / m_varyEvery->count();
    return static_cast<Variant>(periods % kVariantCount);
}

QHttpServerResponse DemoService::pairingPage(const QString& id, QHttpServerRequest::Method method) {
    if (!PairingRegister::isValidId(id)) {
        return notFound();
    }
    // The id is placed in the markup unescaped, which relies on isValidId() having turned away
    // other text above.
    const QString shown = u"<p>Pantalla <code>%1</code></p>"_s.arg(id);
    if (method == QHttpServerRequest::Method::Post) {
        m_pairing.pair(id);
        // Not flushed here; the afterRequest handler flushes it together with the request's own
        // line.
        std::printf("pantalla-demo-service: %s paired on its page\n", qPrintable(id));
        return html(
            u"Pantalla vinculada"_s,
            shown +
                u"<p>La pantalla mostrará el contenido de demostración en unos segundos.</p>"_s);
    }
    if (m_pairing.isPaired(id)) {
        return html(u"Pantalla vinculada"_s,
                    shown + u"<p>Esta pantalla ya tiene contenido asignado.</p>"_s);
    }
    return html(
        u"Vincular pantalla"_s,
        shown +
            uR"(<form method="post"><button type="submit">Vincular esta pantalla</button></form>)"_s);
}

// Each file carries an ETag made from its content, and a request that names
// the current one gets 304 without the body, as a media store answers a
// player that revalidates its cached copy.
QHttpServerResponse DemoService::mediaFile(const QString& name, const QByteArray& heldTag) const {
    if (!MediaLibrary::isValidName(name)) {
        return notFound();
    }
    const auto item = m_media.find(name);
    if (!item) {
        return notFound();
    }
    // The first 16 of the 64 hex digits of the hash, inside the double quotes that HTTP requires
    // around an entity tag.
    const QByteArray tag =
        '"' + QCryptographicHash::hash(item->content, QCryptographicHash::Sha256).toHex().left(16) +
        '"';
    // A request without If-None-Match gives an empty heldTag, which cannot equal the quoted tag,
    // so it gets the full content.
    QHttpServerResponse response =
        heldTag == tag ? QHttpServerResponse(QHttpServerResponder::StatusCode::NotModified)
                       : QHttpServerResponse(item->mimeType, item->content);
    response.setHeader("ETag", tag);
    return response;
}

}  // namespace pantalla::demo

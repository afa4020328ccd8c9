/*
 * Turns the player's figures into the status JSON, reads them back, and judges or words them for a
 * person. statusJson() and figuresFromStatus() must use the same keys, since a key changed on one
 * side alone reads back as an empty value and not as an error. healthOf() and describe() work on
 * the figures only, whether fresh or read from a file, and take the present time as an argument,
 * so their results depend on nothing but their input.
 */
#include "app/status_document.h"

#include "platform/wall_clock.h"

#include <nlohmann/json.hpp>

namespace pantalla {

namespace {

using Json = nlohmann::ordered_json;

// An empty string is written as null, which textOf() reads back as empty, so the round trip keeps
// it.
Json text(const QString& value) {
    return value.isEmpty() ? Json() : Json(value.toStdString());
}

Json time(const std::optional<QDateTime>& value) {
    return value ? Json(isoWithOffset(*value).toStdString()) : Json();
}

// A missing key, a null and a value of another type all give an empty string. The object may
// itself be null: find() on anything but an object finds nothing.
QString textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

std::optional<QDateTime> timeOf(const Json& object, const char* key) {
    // An absent time arrives here as an empty string, which does not parse, and so becomes no
    // value.
    const QDateTime value = QDateTime::fromString(textOf(object, key), Qt::ISODateWithMs);
    return value.isValid() ? std::optional(value) : std::nullopt;
}

// Only whole numbers count: a value written as 3.0 is a floating-point number to the parser and
// gives 0.
qint64 countOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

const Json& member(const Json& object, const char* key) {
    // Static because a reference to it is returned. The other result refers into `object`, which
    // must therefore outlive its use.
    static const Json kNone;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : kNone;
}

// "hace 3 min": how long ago `then` was, for a person.
QString ago(const QDateTime& then, const QDateTime& now) {
    // A time later than `now`, as after the clock was set back, counts as 0 seconds ago.
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    // Each unit runs until two of the next are full, which keeps small values precise: 119 gives
    // "hace 119 s", 120 gives "hace 2 min", 7199 gives "hace 119 min" and 7200 gives "hace 2 h".
    // The divisions drop the remainder.
    if (seconds < 120) {
        return QStringLiteral("hace %1 s").arg(seconds);
    }
    if (seconds < qint64{2} * 3600) {
        return QStringLiteral("hace %1 min").arg(seconds / 60);
    }
    return QStringLiteral("hace %1 h").arg(seconds / 3600);
}

// "3.2 kB", "512.0 MB", "1.4 GB".
QString bytesText(qint64 bytes) {
    // The units are decimal and kB is the smallest, so 512 bytes read "0.5 kB". The unit is chosen
    // before rounding: 999999 bytes read "1000.0 kB".
    const auto value = static_cast<double>(bytes);
    if (value < 1e6) {
        return QStringLiteral("%1 kB").arg(value / 1e3, 0, 'f', 1);
    }
    if (value < 1e9) {
        return QStringLiteral("%1 MB").arg(value / 1e6, 0, 'f', 1);
    }
    return QStringLiteral("%1 GB").arg(value / 1e9, 0, 'f', 1);
}

QString stateSentence(const PlayerFigures& figures) {
    switch (figures.state) {
        case ScreenState::Pairing:
            return QStringLiteral("enlazando (muestra el código QR de %1)")
                .arg(figures.pairingAddress);
        case ScreenState::Loading:
            return QStringLiteral("cargando");
        case ScreenState::Error:
            return QStringLiteral("error: %1").arg(figures.errorReason);
        case ScreenState::Playing:
            // A failed load does not end the playing state, so the reason is added to the sentence
            // instead of replacing it.
            return figures.errorReason.isEmpty()
                       ? QStringLiteral("reproduciendo")
                       : QStringLiteral("reproduciendo, con la última carga fallida: %1")
                             .arg(figures.errorReason);
        case ScreenState::Stopped:
            break;
    }
    return QStringLiteral("detenido");
}

}  // namespace

// The ordered JSON type keeps the keys in the order they are assigned here, so the file reads the
// same way each time.
QByteArray statusJson(const PlayerFigures& figures) {
    Json status;
    status["state"] = stateName(figures.state).toStdString();
    status["display_id"] = text(figures.displayId);
    status["pairing_address"] = text(figures.pairingAddress);
    status["error"] = text(figures.errorReason);
    status["last_load"] = {{"at", time(figures.lastLoadAt)},
                           {"document_sha256", text(figures.documentHash)}};
    status["last_failure"] = {{"at", time(figures.lastFailureAt)},
                              {"reason", text(figures.lastFailureReason)}};
    status["media_cached"] = {{"files", figures.cachedFiles}, {"bytes", figures.cachedBytes}};
    status["renderer"] = text(figures.renderer);
    status["version"] = text(figures.version);
    status["started_at"] = time(figures.startedAt);
    status["pid"] = figures.processId;
    status["updated_at"] = time(figures.updatedAt);
    status["counts"] = {{"loads", figures.loads},
                        {"load_failures", figures.loadFailures},
                        {"media_downloads", figures.mediaDownloads},
                        {"media_download_bytes", figures.mediaDownloadBytes},
                        {"video_failures", figures.videoFailures},
                        {"elements_shown", figures.elementsShown}};
    // Indented by two spaces, with accented letters left as UTF-8. The replace handler substitutes
    // bytes that are not valid UTF-8, where the default would throw.
    return QByteArray::fromStdString(status.dump(2, ' ', false, Json::error_handler_t::replace)) +
           '\n';
}

std::optional<PlayerFigures> figuresFromStatus(const QByteArray& text) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so fails the next check.
    const Json status = Json::parse(text.toStdString(), nullptr, false);
    if (!status.is_object()) {
        return std::nullopt;
    }
    // The state is the one field a status must have; the others fall back to empty, zero or no
    // time when absent or of the wrong type.
    const auto state = stateFromName(textOf(status, "state"));
    if (!state) {
        return std::nullopt;
    }
    PlayerFigures figures;
    figures.state = *state;
    figures.displayId = textOf(status, "display_id");
    figures.pairingAddress = textOf(status, "pairing_address");
    figures.errorReason = textOf(status, "error");
    figures.lastLoadAt = timeOf(member(status, "last_load"), "at");
    figures.documentHash = textOf(member(status, "last_load"), "document_sha256");
    figures.lastFailureAt = timeOf(member(status, "last_failure"), "at");
    figures.lastFailureReason = textOf(member(status, "last_failure"), "reason");
    figures.cachedFiles = countOf(member(status, "media_cached"), "files");
    figures.cachedBytes = countOf(member(status, "media_cached"), "bytes");
    figures.renderer = textOf(status, "renderer");
    figures.version = textOf(status, "version");
    figures.startedAt = timeOf(status, "started_at").value_or(QDateTime());
    figures.processId = countOf(status, "pid");
    figures.updatedAt = timeOf(status, "updated_at").value_or(QDateTime());
    // A reference into `status`, which stays alive until the return.
    const Json& counts = member(status, "counts");
    figures.loads = countOf(counts, "loads");
    figures.loadFailures = countOf(counts, "load_failures");
    figures.mediaDownloads = countOf(counts, "media_downloads");
    figures.mediaDownloadBytes = countOf(counts, "media_download_bytes");
    figures.videoFailures = countOf(counts, "video_failures");
    figures.elementsShown = countOf(counts, "elements_shown");
    return figures;
}

// The checks run from the gravest to the mildest and the first that applies decides. The order
// matters: the state in an old file means nothing once its writer has gone or stopped updating it,
// so both are ruled out before the state is read.
Health healthOf(const PlayerFigures& figures, const QDateTime& now, std::chrono::seconds staleAfter,
                bool playerRuns) {
    if (!playerRuns) {
        return {2, QStringLiteral("el reproductor no está en marcha")};
    }
    // Exactly 90 seconds still passes; at 95 the summary ends in "hace 95 s" and the exit code is
    // 2. An invalid time must be caught first, as there is no age to compute from it.
    if (!figures.updatedAt.isValid() ||
        figures.updatedAt.secsTo(now) > std::chrono::seconds(kStatusKeptWithin).count()) {
        return {2, QStringLiteral("el reproductor no actualiza su estado desde %1")
                       .arg(figures.updatedAt.isValid() ? ago(figures.updatedAt, now)
                                                        : QStringLiteral("nunca"))};
    }
    if (figures.state != ScreenState::Playing) {
        return {2, QStringLiteral("no reproduce: %1").arg(stateSentence(figures))};
    }
    if (!figures.errorReason.isEmpty()) {
        return {
            1,
            QStringLiteral("reproduce, pero la última carga falló: %1").arg(figures.errorReason)};
    }
    // With `staleAfter` at 300, a load 300 seconds old is still healthy, while one of 301 gives
    // exit code 1 and "hace 5 min". Playing with no recorded load counts as stale too.
    if (!figures.lastLoadAt || figures.lastLoadAt->secsTo(now) > staleAfter.count()) {
        return {1, QStringLiteral("reproduce, pero sin carga correcta desde %1")
                       .arg(figures.lastLoadAt ? ago(*figures.lastLoadAt, now)
                                               : QStringLiteral("el arranque"))};
    }
    // The check above returned if there was no last load, so the time can be dereferenced here.
    return {
        0,
        QStringLiteral("reproduce; última carga correcta %1").arg(ago(*figures.lastLoadAt, now))};
}

QString describe(const PlayerFigures& figures, const QDateTime& now) {
    const auto when = [&](const std::optional<QDateTime>& time) {
        return time ? QStringLiteral("%1 (%2)").arg(isoWithOffset(*time), ago(*time, now))
                    : QStringLiteral("nunca");
    };
    QStringList lines;
    lines << QStringLiteral("Pantalla:          %1").arg(stateSentence(figures));
    lines << QStringLiteral("Identificador:     %1")
                 .arg(figures.displayId.isEmpty() ? QStringLiteral("(ninguno)")
                                                  : figures.displayId);
    lines << QStringLiteral("Última carga:      %1").arg(when(figures.lastLoadAt));
    if (!figures.documentHash.isEmpty()) {
        // The first 16 digits are enough to compare by eye; the JSON carries the whole hash.
        lines << QStringLiteral("Documento:         sha256 %1").arg(figures.documentHash.left(16));
    }
    // Both values go into a single arg() call, which fills the places in one pass, so a "%1"
    // inside a failure's reason is left as text.
    lines << QStringLiteral("Último fallo:      %1%2")
                 .arg(when(figures.lastFailureAt),
                      figures.lastFailureReason.isEmpty()
                          ? QString()
                          : QStringLiteral(": ") + figures.lastFailureReason);
    lines << QStringLiteral("Caché de medios:   %1 archivos, %2")
                 .arg(figures.cachedFiles)
                 .arg(bytesText(figures.cachedBytes));
    lines << QStringLiteral("Elementos:         %1 mostrados, %2 vídeos fallidos")
                 .arg(figures.elementsShown)
                 .arg(figures.videoFailures);
    lines << QStringLiteral(
                 "Cargas:            %1 correctas, %2 fallidas; %3 medios descargados (%4)")
                 .arg(figures.loads)
                 .arg(figures.loadFailures)
                 .arg(figures.mediaDownloads)
                 .arg(bytesText(figures.mediaDownloadBytes));
    lines << QStringLiteral("Renderizador:      %1").arg(figures.renderer);
    lines << QStringLiteral("Versión:           %1 (proceso %2, en marcha desde %3)")
                 .arg(figures.version)
                 .arg(figures.processId)
                 .arg(figures.startedAt.isValid() ? isoWithOffset(figures.startedAt)
                                                  : QStringLiteral("?"));
    return lines.join(u'\n') + u'\n';
}

}  // namespace pantalla

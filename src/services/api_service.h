#pragma once

#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace pantalla {

// The client of the content service and of the media store. It keeps no state
// between calls but the cached media files on disk.
namespace ApiService {

// GETs the display document of `displayId` from the content service and
// answers its JSON value, whatever kind it is. Writes the address, "responde"
// and the status to the console. A status of 210 or more fails with
// "Error al cargar display"; transport, decoding and JSON failures pass through.
[[nodiscard]] QCoro::Task<nlohmann::json> fetchDisplay(QString displayId);

// Makes sure the media at `url` is in the cache and answers the cached file's
// path. A cached file is answered at once; otherwise only status 200 is taken,
// the body streams to a temporary file that replaces the target only when
// complete, and two calls for the same address share one transfer. Fails with
// "Error al descargar " + url for a bad status or a name that is not one plain
// file name (no request is sent then).
[[nodiscard]] QCoro::Task<QString> downloadToTemp(QString url);

}  // namespace ApiService

}  // namespace pantalla

#pragma once

class QNetworkAccessManager;

namespace pantalla {

// The one HTTP client of the process, made on first use on the GUI thread and
// kept until the application object is destroyed. Sharing it lets the refreshes
// and the downloads reuse connections and TLS sessions, and starts the client's
// own network thread once instead of once per request.
[[nodiscard]] QNetworkAccessManager& networkClient();

}  // namespace pantalla

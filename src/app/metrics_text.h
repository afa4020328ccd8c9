#pragma once

#include "app/player_figures.h"

#include <QByteArray>

namespace pantalla {

// The figures in the Prometheus text format (0.0.4), as node_exporter's
// textfile collector reads them: every metric with its HELP and TYPE lines.
// `running` is false for the last file a player writes as it stops.
[[nodiscard]] QByteArray metricsText(const PlayerFigures& figures, bool running = true);

// A label value as the format quotes it: backslash, double quote and line feed escaped.
[[nodiscard]] QByteArray escapedLabelValue(const QString& value);

}  // namespace pantalla

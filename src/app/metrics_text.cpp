/*
 * Renders one snapshot of the player's figures as Prometheus text, built up in a single byte
 * array. Each metric gets its HELP and TYPE lines once, followed directly by its samples. Metrics
 * with one whole-number value go through sample; those with labels or fractional seconds call head
 * and then write their own sample lines. Nothing is kept between calls.
 */
#include "app/metrics_text.h"

namespace pantalla {

namespace {

struct Metric {
    const char* name;
    const char* type;
    const char* help;
};

// Call this once per metric, before its first sample; a metric with several labelled samples still
// has a single head.
void head(QByteArray& text, const Metric& metric) {
    text += QByteArray("# HELP ") + metric.name + ' ' + metric.help + '\n';
    text += QByteArray("# TYPE ") + metric.name + ' ' + metric.type + '\n';
}

void sample(QByteArray& text, const Metric& metric, qint64 value) {
    head(text, metric);
    text += QByteArray(metric.name) + ' ' + QByteArray::number(value) + '\n';
}

double secondsSinceEpoch(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

QByteArray escapedLabelValue(const QString& value) {
    QByteArray escaped;
    // Going byte by byte over UTF-8 is sound because every byte of a multi-byte character is 0x80
    // or above, so none can be mistaken for a backslash, a quote or a line feed.
    for (const char byte : value.toUtf8()) {
        if (byte == '\\' || byte == '"') {
            escaped += '\\';
            escaped += byte;
        } else if (byte == '\n') {
            escaped += "\\n";
        } else {
            escaped += byte;
        }
    }
    return escaped;
}

QByteArray metricsText(const PlayerFigures& figures, bool running) {
    QByteArray text;
    sample(text, {"pantalla_up", "gauge", "1 while the player runs, 0 once it stopped."},
           running ? 1 : 0);

    const Metric state{"pantalla_state", "gauge",
                       "What the screen shows: 1 for the current state, 0 for the others."};
    head(text, state);
    for (const ScreenState each : {ScreenState::Pairing, ScreenState::Loading, ScreenState::Error,
                                   ScreenState::Playing, ScreenState::Stopped}) {
        // Once the player has stopped, the state in the figures is ignored: with running false,
        // Stopped gets 1 and the other four get 0, whatever was last on screen.
        const bool current = running ? each == figures.state : each == ScreenState::Stopped;
        text += QByteArray(state.name) + "{state=\"" + stateName(each).toLatin1() + "\"} " +
                (current ? '1' : '0') + '\n';
    }

    const Metric lastLoad{"pantalla_last_successful_load_timestamp_seconds", "gauge",
                          "When a load last put a display on show (Unix time; 0: never)."};
    head(text, lastLoad);
    // Fixed notation with three decimals keeps the milliseconds: 1700000000123 ms is written as
    // 1700000000.123. The default format has six significant digits and would round it to 1.7e+09.
    text += QByteArray(lastLoad.name) + ' ' +
            QByteArray::number(figures.lastLoadAt ? secondsSinceEpoch(*figures.lastLoadAt) : 0.0,
                               'f', 3) +
            '\n';
    const Metric started{"pantalla_start_time_seconds", "gauge",
                         "When the player started (Unix time)."};
    head(text, started);
    text += QByteArray(started.name) + ' ' +
            QByteArray::number(secondsSinceEpoch(figures.startedAt), 'f', 3) + '\n';

    sample(text, {"pantalla_loads_total", "counter", "Loads that put a display on show."},
           figures.loads);
    sample(text, {"pantalla_load_failures_total", "counter", "Loads of the display that failed."},
           figures.loadFailures);
    sample(text,
           {"pantalla_media_downloads_total", "counter",
            "Media files downloaded into the cache because it did not hold them."},
           figures.mediaDownloads);
    sample(text,
           {"pantalla_media_download_bytes_total", "counter",
            "Bytes of the media files downloaded into the cache."},
           figures.mediaDownloadBytes);
    sample(text, {"pantalla_cache_bytes", "gauge", "Bytes of the media cache."},
           figures.cachedBytes);
    sample(text, {"pantalla_cache_files", "gauge", "Files of the media cache."},
           figures.cachedFiles);
    sample(text,
           {"pantalla_video_failures_total", "counter",
            "Video turns that failed (could not open, broke off or stalled)."},
           figures.videoFailures);
    sample(text, {"pantalla_elements_shown_total", "counter", "Element turns that ended."},
           figures.elementsShown);

    // Text cannot be a sample value in this format, so it travels in labels on a constant 1. The
    // label values are escaped because a stray quote or line feed would break the line.
    const Metric info{"pantalla_info", "gauge", "What this player is; always 1."};
    head(text, info);
    text += QByteArray(info.name) + "{version=\"" + escapedLabelValue(figures.version) +
            "\",renderer=\"" + escapedLabelValue(figures.renderer) + "\",display_id=\"" +
            escapedLabelValue(figures.displayId) + "\"} 1\n";
    return text;
}

}  // namespace pantalla

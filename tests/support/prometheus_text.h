#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace pantalla::test {

// A small reader of the Prometheus text format (0.0.4), strict where the
// textfile collector is: each line a HELP or TYPE comment or a sample; every
// sample's family given a TYPE (counter, gauge, untyped, ...) once, before
// its samples; names and label names as the format spells them; label values
// quoted with their escapes; values as numbers. Samples are keyed by name and
// labels as written ("pantalla_state{state=\"playing\"}").
struct PrometheusText {
    QMap<QString, double> samples;
    QMap<QString, QString> types;  // family → type
    QString failure;               // empty when the text is well formed

    static PrometheusText parse(const QByteArray& text);
};

}  // namespace pantalla::test

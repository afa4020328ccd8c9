/*
 * Checks a metrics text and collects its types and samples in one pass, stopping at the first bad
 * line. parse() sorts lines into comments and samples; a sample goes through readLabels and then
 * readValue. The index `at` is shared with readLabels, which moves it past the labels, so the text
 * before it becomes the sample's key. After a failure the result still holds what was read before
 * the bad line, so `failure` has to be checked first.
 */
#include "support/prometheus_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace pantalla::test {

namespace {

const QRegularExpression kName(QStringLiteral("^[a-zA-Z_:][a-zA-Z0-9_:]*$"));
// Unlike metric names, label names may not hold a colon.
const QRegularExpression kLabelName(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*$"));

// Reads `{name="value",...}` from `line` at `at`; false when malformed.
bool readLabels(const QString& line, qsizetype& at) {
    // The caller has seen the opening brace at `at`. On success `at` ends just past the closing
    // one: for {a="x"} it goes from 0 to 7.
    ++at;  // {
    while (at < line.size() && line[at] != u'}') {
        const qsizetype equals = line.indexOf(u'=', at);
        if (equals < 0 || !kLabelName.match(line.mid(at, equals - at)).hasMatch() ||
            equals + 1 >= line.size() || line[equals + 1] != u'"') {
            return false;
        }
        at = equals + 2;
        while (at < line.size() && line[at] != u'"') {
            // A backslash is taken together with the character after it, so that an escaped quote
            // does not end the value. Only a backslash, a quote or an n may follow.
            if (line[at] == u'\\') {
                if (at + 1 >= line.size() || !QStringLiteral("\\\"n").contains(line[at + 1])) {
                    return false;
                }
                ++at;
            }
            ++at;
        }
        if (at >= line.size()) {
            return false;
        }
        ++at;  // closing quote
        // A comma may also stand right before the closing brace, as in {a="1",}.
        if (at < line.size() && line[at] == u',') {
            ++at;
        }
    }
    if (at >= line.size()) {
        return false;
    }
    ++at;  // }
    return true;
}

// The format's non-finite spellings count as well formed but are stored as 0, so a gauge at +Inf
// shows up as 0 in the samples.
bool readValue(const QString& text, double& value) {
    if (text == QLatin1StringView("+Inf") || text == QLatin1StringView("-Inf") ||
        text == QLatin1StringView("NaN")) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

}  // namespace

PrometheusText PrometheusText::parse(const QByteArray& text) {
    PrometheusText result;
    const auto fail = [&result](int number, const QString& why) {
        result.failure = QStringLiteral("line %1: %2").arg(number).arg(why);
        return result;
    };
    if (!text.endsWith('\n')) {
        return fail(0, QStringLiteral("the text does not end in a line feed"));
    }
    // The closing line feed leaves an empty last item, which the loop skips like any blank line.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    QMap<QString, bool> sampled;  // families whose samples began
    for (int number = 1; number <= lines.size(); ++number) {
        const QString& line = lines[number - 1];
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(u'#')) {
            const QStringList words = line.split(u' ');
            // A TYPE line splits into exactly four words: the hash, TYPE, the family and its type.
            // Comments that are neither TYPE nor HELP pass unchecked.
            if (words.size() >= 3 && words[1] == QLatin1StringView("TYPE")) {
                if (words.size() != 4 || !kName.match(words[2]).hasMatch() ||
                    !QStringList{QStringLiteral("counter"), QStringLiteral("gauge"),
                                 QStringLiteral("histogram"), QStringLiteral("summary"),
                                 QStringLiteral("untyped")}
                         .contains(words[3])) {
                    return fail(number, QStringLiteral("a malformed TYPE line"));
                }
                if (result.types.contains(words[2]) || sampled.contains(words[2])) {
                    return fail(number, QStringLiteral("TYPE given twice or after samples"));
                }
                result.types.insert(words[2], words[3]);
            } else if (words.size() >= 3 && words[1] == QLatin1StringView("HELP") &&
                       !kName.match(words[2]).hasMatch()) {
                return fail(number, QStringLiteral("a malformed HELP line"));
            }
            continue;
        }
        qsizetype at = 0;
        while (at < line.size() && line[at] != u'{' && line[at] != u' ') {
            ++at;
        }
        const QString name = line.left(at);
        if (!kName.match(name).hasMatch()) {
            return fail(number, QStringLiteral("a malformed metric name"));
        }
        if (at < line.size() && line[at] == u'{' && !readLabels(line, at)) {
            return fail(number, QStringLiteral("malformed labels"));
        }
        const QString key = line.left(at);
        // One or two words may follow the key: the value and a timestamp, which is not kept. The
        // line up{job="a"} 3 1700 stores 3 under up{job="a"}.
        const QStringList rest = line.mid(at).trimmed().split(u' ');
        double value = 0;
        if (rest.isEmpty() || rest.size() > 2 || !readValue(rest[0], value)) {
            return fail(number, QStringLiteral("a malformed value"));
        }
        if (!result.types.contains(name)) {
            return fail(number, QStringLiteral("a sample of %1 without its TYPE").arg(name));
        }
        if (result.samples.contains(key)) {
            return fail(number, QStringLiteral("%1 given twice").arg(key));
        }
        sampled.insert(name, true);
        result.samples.insert(key, value);
    }
    return result;
}

}  // namespace pantalla::test

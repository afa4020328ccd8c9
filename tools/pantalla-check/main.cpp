// pantalla-check: tells the people who write display documents whether the
// player accepts one, and what it reads from it.
//
//   pantalla-check [--strict] FILE    (or - for standard input)
//
// Exit 0 with the records as JSON on standard output when the player accepts the
// document; 1 with the reason on standard error when it refuses it; 2 when the
// file cannot be read or the command is misused. What an accepted document will
// not show as its author meant is warned about on standard error; the exit stays
// 0 unless --strict asks for 1 on any warning.

#include "document_warnings.h"
#include "models/display.h"
#include "models/parse_error.h"
#include "models/records_json.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUnusable = 2;

std::optional<QByteArray> readAll(const char* name) {
    QFile file;
    const bool opened =
        std::string_view(name) == "-"
            ? file.open(stdin, QIODevice::ReadOnly)
            : (file.setFileName(QString::fromLocal8Bit(name)), file.open(QIODevice::ReadOnly));
    if (!opened) {
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return content;
}

// Writes one line per warning; the number of warnings.
std::size_t warnAbout(const pantalla::Display& display, const QByteArray& content) {
    const auto warnings = pantalla::check::documentWarnings(display);
    if (warnings.empty()) {
        return 0;
    }
    const nlohmann::json document = nlohmann::json::parse(content.begin(), content.end());
    for (const auto& warning : warnings) {
        std::fprintf(stderr, "pantalla-check: warning: %s: %s\n",
                     qUtf8Printable(pantalla::check::describePlace(warning.place, document)),
                     qUtf8Printable(warning.text));
    }
    return warnings.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool strict = argc == 3 && std::string_view(argv[1]) == "--strict";
    if (argc != 2 && !strict) {
        std::fputs("usage: pantalla-check [--strict] FILE   (- reads standard input)\n", stderr);
        return kUnusable;
    }
    const char* name = argv[argc - 1];
    const auto content = readAll(name);
    if (!content) {
        std::fprintf(stderr, "pantalla-check: cannot read %s\n", name);
        return kUnusable;
    }
    try {
        const auto display = pantalla::parseDisplayDocument(*content);
        std::puts(pantalla::toJson(display).dump(2).c_str());
        std::fflush(stdout);
        const std::size_t warnings = warnAbout(display, *content);
        return strict && warnings > 0 ? kRefused : kAccepted;
    } catch (const pantalla::ParseError& error) {
        std::fprintf(stderr, "pantalla-check: %s\n", error.what());
        return kRefused;
    } catch (const std::exception& error) {
        // Not the document's fault: the check itself failed.
        std::fprintf(stderr, "pantalla-check: %s\n", error.what());
        return kUnusable;
    }
}

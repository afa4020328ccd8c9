// pantalla-check: tells the people who write display documents whether the
// player accepts one, and what it reads from it.
//
//   pantalla-check FILE    (or - for standard input)
//
// Exit 0 with the records as JSON on standard output when the player accepts the
// document; 1 with the reason on standard error when it refuses it; 2 when the
// file cannot be read or the command is misused.

#include "models/display.h"
#include "models/parse_error.h"
#include "models/records_json.h"

#include <QFile>

#include <cstdio>
#include <optional>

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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: pantalla-check FILE   (- reads standard input)\n", stderr);
        return kUnusable;
    }
    const auto content = readAll(argv[1]);
    if (!content) {
        std::fprintf(stderr, "pantalla-check: cannot read %s\n", argv[1]);
        return kUnusable;
    }
    try {
        const auto display = pantalla::parseDisplayDocument(*content);
        std::puts(pantalla::toJson(display).dump(2).c_str());
        return kAccepted;
    } catch (const pantalla::ParseError& error) {
        std::fprintf(stderr, "pantalla-check: %s\n", error.what());
        return kRefused;
    }
}

// A content-service response: the bytes up to the first newline are its
// Content-Type header value, the rest its body; without a newline there is no
// header and every byte is body. Refusal is a DecodingError; ISO-8859-1, the
// fallback, never refuses and gives one character per byte.

#include "services/response_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer names its entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    std::optional<QByteArray> contentType;
    QByteArray body = input;
    if (newline >= 0) {
        contentType = input.left(newline);
        body = input.mid(newline + 1);
    }
    try {
        const QString text = pantalla::decodeResponseText(body, contentType);
        if (!contentType && text.size() != body.size()) {
            std::abort();  // no header: Latin-1, one character per byte
        }
    } catch (const pantalla::DecodingError&) {
        if (!contentType) {
            std::abort();  // Latin-1 takes every byte
        }
    }
    return 0;
}

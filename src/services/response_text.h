#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pantalla {

// A response body that cannot be read as text under its character set, or a
// Content-Type header that cannot be parsed.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a content-service body by its Content-Type header (none: no header).
// The charset parameter decides when it names UTF-8, US-ASCII or ISO-8859-1
// (any alias, any case); application/json without one is UTF-8; everything
// else is ISO-8859-1. UTF-8 and US-ASCII are strict: a bad byte throws.
[[nodiscard]] QString decodeResponseText(const QByteArray& body,
                                         const std::optional<QByteArray>& contentType);

}  // namespace pantalla

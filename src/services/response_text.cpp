/*
 * Decodes a response body into text by the character set its Content-Type header calls for.
 * decodeResponseText asks charsetOf, which parses the header with ContentTypeReader and looks up a
 * declared charset with knownCharset; the result picks the decoder. An unreadable header, or a
 * body that breaks the UTF-8 or US-ASCII it was declared as, ends in a DecodingError, while an
 * absent header or unknown charset falls back to Latin-1.
 */
#include "services/response_text.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <string_view>

namespace pantalla {

namespace {

enum class Charset { utf8, usAscii, latin1 };

struct ContentType {
    QByteArray mediaType;               // lower case, "type/subtype"
    std::optional<QByteArray> charset;  // as written
};

bool isTokenChar(char c) {
    static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSpecials.find(c) != std::string_view::npos;
}

// Reads the header's grammar: type "/" subtype *( ";" name "=" ( token / quoted-string ) ).
class ContentTypeReader {
public:
    // Only a reference to the text is kept, so the header must outlive the reader.
    explicit ContentTypeReader(const QByteArray& text) : m_text(text) {}

    // For text/html; charset="UTF-8" this gives the media type text/html and the charset UTF-8,
    // case kept. Each pass of the loop consumes at least a semicolon or throws, so it ends.
    ContentType read() {
        ContentType result;
        skipSpace();
        const QByteArray type = token();
        expect('/');
        result.mediaType = (type + '/' + token()).toLower();
        skipSpace();
        while (m_pos < m_text.size()) {
            expect(';');
            skipSpace();
            if (m_pos == m_text.size()) {
                break;  // a trailing ";" is tolerated
            }
            const QByteArray name = token().toLower();
            expect('=');
            const QByteArray value = peek() == '"' ? quoted() : token(kValueExtras);
            // The first charset wins; later ones are still parsed, so a malformed one still fails.
            if (name == "charset" && !result.charset) {
                result.charset = value;
            }
            skipSpace();
        }
        return result;
    }

private:
    [[noreturn]] void fail() const {
        throw DecodingError("cabecera Content-Type ilegible: " + m_text.toStdString());
    }
    // Answers a null character at the end of the text, so callers can compare without a bounds
    // check and expect fails there.
    [[nodiscard]] char peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : '\0'; }
    void skipSpace() {
        while (peek() == ' ' || peek() == '\t') {
            ++m_pos;
        }
    }
    // Skips space on both sides, so "charset = utf-8" is accepted as well.
    void expect(char c) {
        skipSpace();
        if (peek() != c) {
            fail();
        }
        ++m_pos;
        skipSpace();
    }
    // Registered charset names such as "ISO_8859-1:1987" hold a colon, which
    // a strict token would refuse; values take it too.
    static constexpr std::string_view kValueExtras = ":";
    QByteArray token(std::string_view extras = {}) {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (isTokenChar(m_text.at(m_pos)) ||
                                         extras.find(m_text.at(m_pos)) != std::string_view::npos)) {
            ++m_pos;
        }
        // A token needs at least one character, so an empty header or "charset=" with nothing
        // after it is refused. An empty quoted value passes.
        if (m_pos == start) {
            fail();
        }
        return m_text.mid(start, m_pos - start);
    }
    QByteArray quoted() {
        QByteArray value;
        ++m_pos;  // opening quote
        while (m_pos < m_text.size() && m_text.at(m_pos) != '"') {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value. The bounds check that follows covers a backslash at the very end, which then
            // fails for want of a closing quote.
            if (m_text.at(m_pos) == '\\') {
                ++m_pos;
            }
            if (m_pos < m_text.size()) {
                value += m_text.at(m_pos++);
            }
        }
        if (peek() != '"') {
            fail();
        }
        ++m_pos;
        return value;
    }

    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

// The character sets the player decodes, under their registered names and aliases.
std::optional<Charset> knownCharset(const QByteArray& name) {
    struct Alias {
        const char* name;
        Charset charset;
    };
    // Names here must be in lower case, because the lookup lowers only the name it is given.
    static constexpr std::array kAliases{
        Alias{"utf-8", Charset::utf8},
        Alias{"csutf8", Charset::utf8},
        Alias{"us-ascii", Charset::usAscii},
        Alias{"iso-ir-6", Charset::usAscii},
        Alias{"ansi_x3.4-1968", Charset::usAscii},
        Alias{"ansi_x3.4-1986", Charset::usAscii},
        Alias{"iso_646.irv:1991", Charset::usAscii},
        Alias{"iso646-us", Charset::usAscii},
        Alias{"us", Charset::usAscii},
        Alias{"ibm367", Charset::usAscii},
        Alias{"cp367", Charset::usAscii},
        Alias{"csascii", Charset::usAscii},
        Alias{"ascii", Charset::usAscii},
        Alias{"iso-8859-1", Charset::latin1},
        Alias{"iso_8859-1:1987", Charset::latin1},
        Alias{"iso-ir-100", Charset::latin1},
        Alias{"iso_8859-1", Charset::latin1},
        Alias{"latin1", Charset::latin1},
        Alias{"l1", Charset::latin1},
        Alias{"ibm819", Charset::latin1},
        Alias{"cp819", Charset::latin1},
        Alias{"csisolatin1", Charset::latin1},
    };
    const QByteArray lower = name.toLower();
    const auto* found = std::find_if(kAliases.begin(), kAliases.end(),
                                     [&](const Alias& alias) { return lower == alias.name; });
    if (found == kAliases.end()) {
        return std::nullopt;
    }
    return found->charset;
}

Charset charsetOf(const std::optional<QByteArray>& header) {
    if (!header) {
        return Charset::latin1;
    }
    const ContentType contentType = ContentTypeReader(*header).read();
    if (contentType.charset) {
        if (const auto charset = knownCharset(*contentType.charset)) {
            return *charset;
        }
        // An unknown charset gives Latin-1 even for JSON; the media type counts only when no
        // charset is declared.
        return Charset::latin1;
    }
    return contentType.mediaType == "application/json" ? Charset::utf8 : Charset::latin1;
}

QString decodeUtf8(const QByteArray& body) {
    // Stateless makes a sequence cut short at the end of the body an error, where a stateful
    // decoder would hold it for the next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // this line.
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        throw DecodingError("el cuerpo no es UTF-8 válido");
    }
    return text;
}

QString decodeAscii(const QByteArray& body) {
    // The cast matters where char is signed: byte 0xE9 would be -23 there and pass as below 128,
    // but as unsigned it is 233.
    const bool ascii = std::all_of(body.cbegin(), body.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 128; });
    if (!ascii) {
        throw DecodingError("el cuerpo no es US-ASCII: hay bytes por encima de 127");
    }
    // US-ASCII is the lower half of Latin-1, so the checked bytes convert unchanged.
    return QString::fromLatin1(body);
}

}  // namespace

QString decodeResponseText(const QByteArray& body, const std::optional<QByteArray>& contentType) {
    switch (charsetOf(contentType)) {
        case Charset::utf8:
            return decodeUtf8(body);
        case Charset::usAscii:
            return decodeAscii(body);
        case Charset::latin1:
            break;
    }
    // Latin-1 gives each byte a character of its own, so this path has no decoding error to
    // report.
    return QString::fromLatin1(body);
}

}  // namespace pantalla

/*
 * Draws 16 random bytes and prints them as a UUID; uuidV4Text() is separate and gives the same
 * text for the same bytes.
 */
#include "platform/random_uuid.h"

#include <QRandomGenerator>

namespace pantalla {

QString newRandomUuid() {
    // QRandomGenerator::system() draws from the operating system's secure source
    // (getrandom on Linux, RtlGenRandom on Windows), never from a seeded generator.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    UuidBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Takes each word from its low byte up: byte 5 is bits 8 to 15 of words[1].
        bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    return uuidV4Text(bytes);
}

QString uuidV4Text(UuidBytes bytes) {
    // Only the marked bits change: 0xFF becomes 0x4F here and 0xBF on the next line.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes make 32 digits into 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.append(QLatin1Char('-'));
        }
        text.append(QLatin1Char(kDigits[bytes[i] >> 4]));
        text.append(QLatin1Char(kDigits[bytes[i] & 0x0F]));
    }
    return text;
}

}  // namespace pantalla

#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace pantalla {

using UuidBytes = std::array<std::uint8_t, 16>;

// A new version 4 UUID from the system's cryptographically secure generator, in
// canonical lower-case form (36 characters, 8-4-4-4-12).
[[nodiscard]] QString newRandomUuid();

// `bytes` with the version (4) and variant (10) bits set, in canonical lower-case form.
[[nodiscard]] QString uuidV4Text(UuidBytes bytes);

}  // namespace pantalla

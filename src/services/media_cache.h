#pragma once

#include <QString>

#include <optional>

namespace pantalla {

// Where downloaded pictures and videos are kept: a folder of the player's own
// inside the platform's temporary directory (TMPDIR honoured). Files are never
// pruned; an existing file is reused without a request.
namespace MediaCache {

// The cache folder, created when missing; throws when it cannot be made.
[[nodiscard]] QString directory();

// The cached file's name for a media address: a short hash of the whole address,
// "-", and the address's last "/"-separated segment, so two addresses ending in
// the same name never share a file. None when that segment is not one plain
// file name (empty, ".", "..", a backslash, a colon or a NUL).
[[nodiscard]] std::optional<QString> fileNameFor(const QString& url);

}  // namespace MediaCache

}  // namespace pantalla

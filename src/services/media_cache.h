#pragma once

#include "services/http_get.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pantalla {

// Where downloaded pictures and videos are kept: the platform's per-user cache
// folder ($XDG_CACHE_HOME/pantalla/media on Linux), which survives a reboot.
// Beside each file the cache keeps the validators its last download came with,
// and the file's modification time says when a load last used it.
namespace MediaCache {

// The cache folder's path; nothing is created.
[[nodiscard]] QString folder();
// The cache folder, created when missing; throws when it cannot be made.
[[nodiscard]] QString directory();

// The cached file's name for a media address: a short hash of the whole address,
// "-", and the address's last "/"-separated segment, so two addresses ending in
// the same name never share a file. None when that segment is not one plain
// file name (empty, ".", "..", a backslash, a colon or a NUL).
[[nodiscard]] std::optional<QString> fileNameFor(const QString& url);

// Where the media at `url` is cached: the cache folder and fileNameFor(url);
// none when the address has no plain file name. Touches no file.
[[nodiscard]] std::optional<QString> pathFor(const QString& url);

// The validators kept for the cached file at `path`; empty when none are, or
// when the file is no longer the size it had when they were kept.
[[nodiscard]] CacheValidators validatorsOf(const QString& path);
// Keeps `validators` for the file at `path` as it is now (none kept when
// empty); a failure to write them only costs a full download next time.
void keepValidators(const QString& path, const CacheValidators& validators);
// Removes the cached file at `path` with its validators.
bool remove(const QString& path);

// Records that a load used the file at `path` at `when`.
void markUsed(const QString& path, const QDateTime& when);

// How often a file's use is recorded: the pruning counts unused days, and a
// kiosk's storage need not be written to every minute.
inline constexpr qint64 kUseRecordSeconds = qint64{24} * 60 * 60;

// Whether the file at `path` is in the cache; when it is, records its use at
// `now` unless its last record is less than a day old. For the disk worker.
[[nodiscard]] bool lookUp(const QString& path, const QDateTime& now);

}  // namespace MediaCache

}  // namespace pantalla

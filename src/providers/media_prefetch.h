#pragma once

#include "models/display.h"
#include "services/media_store.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace pantalla {

enum class PrefetchMode {
    carryOn,             // a failed download is logged and the next element follows
    stopAtFirstFailure,  // a failed download is logged and ends the prefetch
};

// What one load brings: its display, each picture and video pointing at its
// local copy where it has one. It is published as it is, in one change.
struct LoadResult {
    std::shared_ptr<Display> display;
    QSet<QString> cachedPaths;  // the local copies the display's elements got
    QStringList mediaUrls;      // every media address the display names, once each
    bool allCached = true;      // every picture and video got its local copy
};

// The media addresses of `display`'s pictures and videos, in document order, once each.
[[nodiscard]] QStringList mediaUrlsOf(const Display& display, const QString& mediaBase);

// Points the pictures and videos of `display` at their copies in the media
// cache, found with one look on the disk worker and no request, then downloads
// the others one at a time, in document order. A failed address writes one
// line "Error descargando <value>: <failure>" to the diagnostic log, however
// many elements name it. `store` may go meanwhile: the rest then counts as
// not cached.
[[nodiscard]] QCoro::Task<LoadResult> prefetchMedia(MediaStore& store,
                                                    std::shared_ptr<Display> display,
                                                    PrefetchMode mode);

// Points every picture and video of `display` at its copy in the media cache,
// without asking the media store; answers false when one copy is missing.
[[nodiscard]] QCoro::Task<bool> useCachedMedia(MediaStore& store, Display& display);

}  // namespace pantalla

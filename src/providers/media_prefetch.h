#pragma once

#include "models/display.h"
#include "services/api_service.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

namespace pantalla {

enum class PrefetchMode {
    carryOn,             // a failed download is logged and the next element follows
    stopAtFirstFailure,  // a failed download is logged and ends the prefetch
};

struct PrefetchOutcome {
    QSet<QString> cachedPaths;  // the local copies the display's elements got
    bool allCached = true;      // every picture and video got its local copy
};

// Downloads the pictures and videos of `display` one at a time, in document
// order, into the media cache, and records each local copy in its element.
// Each failure writes "Error descargando <value>: <failure>" to the diagnostic
// log. `service` must outlive the prefetch.
[[nodiscard]] QCoro::Task<PrefetchOutcome> prefetchMedia(ApiService& service,
                                                         std::shared_ptr<Display> display,
                                                         PrefetchMode mode);

// Points every picture and video of `display` at its copy already in the media
// cache, without asking the media store; answers false, leaving the display
// half-pointed, as soon as one copy is missing.
[[nodiscard]] bool useCachedMedia(const QString& mediaBase, Display& display);

}  // namespace pantalla

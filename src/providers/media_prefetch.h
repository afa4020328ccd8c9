#pragma once

#include "models/display.h"
#include "services/api_service.h"

#include <QCoroTask>

#include <memory>

namespace pantalla {

enum class PrefetchMode {
    carryOn,             // a failed download is logged and the next element follows
    stopAtFirstFailure,  // a failed download is logged and ends the prefetch
};

// Downloads the pictures and videos of `display` one at a time, in document
// order, into the media cache, and records each local copy in its element.
// Each failure writes "Error descargando <value>: <failure>" to the diagnostic
// log. Answers whether at least one element got its local copy. `service`
// must outlive the prefetch.
[[nodiscard]] QCoro::Task<bool> prefetchMedia(ApiService& service, std::shared_ptr<Display> display,
                                              PrefetchMode mode);

}  // namespace pantalla

#pragma once

#include "models/element.h"

#include <QUrl>

namespace pantalla {

// Where a picture or video is read from: its cached copy when it has one, else
// the media store's address `mediaBaseUrl` followed directly by the element's value.
[[nodiscard]] QUrl mediaSourceFor(const ElementItem& element, const QUrl& mediaBaseUrl);

}  // namespace pantalla

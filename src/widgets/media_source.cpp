/*
 * Prefers the local file; otherwise joins base address and value as plain text, without URL
 * resolution.
 */
#include "widgets/media_source.h"

namespace pantalla {

QUrl mediaSourceFor(const ElementItem& element, const QUrl& mediaBaseUrl) {
    if (element.localPath) {
        return QUrl::fromLocalFile(*element.localPath);
    }
    return QUrl(mediaBaseUrl.toString() + element.value);
}

}  // namespace pantalla

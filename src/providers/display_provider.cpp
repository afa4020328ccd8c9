/*
 * Gives the loads their clients and puts a display on show without a load. The clients are held by
 * guarded pointers, so content() and media() throw also once a client has been destroyed.
 */
#include "providers/display_provider.h"

#include <stdexcept>

namespace pantalla {

DisplayProvider::DisplayProvider(ContentClient* content, MediaStore* media, QObject* parent)
    : QObject(parent), m_content(content), m_media(media) {}

QUrl DisplayProvider::mediaBaseUrl() const {
    return m_media ? m_media->baseUrl() : QUrl();
}

void DisplayProvider::showDisplay(std::shared_ptr<Display> display) {
    m_display = std::move(display);
    // A load still waiting for its media then finds its ticket no longer under way and ends
    // without publishing.
    m_loadUnderWay.reset();
    m_isLoading = false;
    m_errorMessage.reset();
    notify();
}

ContentClient& DisplayProvider::content() const {
    if (!m_content) {
        throw std::logic_error("DisplayProvider sin servicio de contenidos");
    }
    return *m_content;
}

MediaStore& DisplayProvider::media() const {
    if (!m_media) {
        throw std::logic_error("DisplayProvider sin almacén de medios");
    }
    return *m_media;
}

}  // namespace pantalla

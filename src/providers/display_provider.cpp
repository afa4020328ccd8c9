#include "providers/display_provider.h"

#include <stdexcept>

namespace pantalla {

namespace {

DisplayProvider::Factory& installedFactory() {
    static DisplayProvider::Factory factory;
    return factory;
}

}  // namespace

DisplayProvider::DisplayProvider(ApiService* service, QObject* parent)
    : QObject(parent), m_service(service) {}

DisplayProvider* DisplayProvider::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    if (const auto& factory = installedFactory()) {
        return factory();
    }
    return new DisplayProvider(nullptr);
}

void DisplayProvider::setFactory(Factory factory) {
    installedFactory() = std::move(factory);
}

QUrl DisplayProvider::mediaBaseUrl() const {
    return m_service ? m_service->addresses().mediaBaseUrl : QUrl();
}

void DisplayProvider::showDisplay(std::shared_ptr<Display> display) {
    m_display = std::move(display);
    m_loadUnderWay.reset();
    m_isLoading = false;
    m_errorMessage.reset();
    notify();
}

ApiService& DisplayProvider::service() const {
    if (!m_service) {
        throw std::logic_error("DisplayProvider sin servicio de contenidos");
    }
    return *m_service;
}

}  // namespace pantalla

#include "providers/display_provider.h"

namespace pantalla {

namespace {

DisplayProvider::Factory& installedFactory() {
    static DisplayProvider::Factory factory;
    return factory;
}

}  // namespace

DisplayProvider::DisplayProvider(QObject* parent) : QObject(parent) {}

DisplayProvider* DisplayProvider::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    if (const auto& factory = installedFactory()) {
        return factory();
    }
    return new DisplayProvider(nullptr);
}

void DisplayProvider::setFactory(Factory factory) {
    installedFactory() = std::move(factory);
}

}  // namespace pantalla

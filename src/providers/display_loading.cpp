// The two loads of the display holder: fetch the document, install its display,
// then cache its media.
#include "providers/display_provider.h"

#include "models/object_reader.h"
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "providers/media_prefetch.h"
#include "services/api_service.h"
#include "services/service_error.h"

#include <QPointer>

namespace pantalla {

namespace {

void reportPairingFailure(const QString& displayId, const std::exception& error) {
    DiagnosticLog::instance().report(
        lcPairing(),
        QStringLiteral("la pantalla %1 no se pudo enlazar: %2").arg(displayId, failureText(error)));
}

}  // namespace

QCoro::Task<void> DisplayProvider::loadDisplay(QString displayId, bool silent) {
    const QPointer<DisplayProvider> self(this);
    m_errorMessage.reset();
    if (!silent) {
        m_isLoading = true;
        notify();
    }
    std::shared_ptr<Display> display;
    std::optional<QString> failure;
    try {
        const nlohmann::json document = co_await service().fetchDisplay(displayId);
        display = std::make_shared<Display>(Display::fromJson(document));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;  // the holder went away while the document was on its way
    }
    if (!display) {
        m_errorMessage = failure;
        DiagnosticLog::instance().report(
            lcNetwork(),
            QStringLiteral("no se pudo cargar la pantalla %1: %2").arg(displayId, *failure));
        m_isLoading = false;
        notify();
        co_return;
    }
    m_display = display;
    const PrefetchOutcome prefetched =
        co_await prefetchMedia(service(), display, PrefetchMode::carryOn);
    if (!self) {
        co_return;
    }
    m_isLoading = false;
    notify();
    // Once a display's media are all cached, what it does not use may go.
    if (prefetched.allCached) {
        service().pruneCache(prefetched.cachedPaths);
    }
}

QCoro::Task<bool> DisplayProvider::loadInitialDisplay(QString displayId) {
    const QPointer<DisplayProvider> self(this);
    std::optional<nlohmann::json> document;
    try {
        document = co_await service().fetchDisplay(displayId);
    } catch (const std::exception& error) {
        // The pairing poll asks again on its next tick.
        reportPairingFailure(displayId, error);
    }
    if (!self) {
        co_return false;
    }
    if (!document) {
        m_isLoading = false;
        notify();
        co_return false;
    }
    m_isLoading = true;
    notify();
    std::shared_ptr<Display> display;
    try {
        display = std::make_shared<Display>(Display::fromJson(*document));
    } catch (const std::exception& error) {
        reportPairingFailure(displayId, error);
        m_isLoading = false;
        notify();
        co_return false;
    }
    m_display = display;
    const PrefetchOutcome prefetched =
        co_await prefetchMedia(service(), display, PrefetchMode::stopAtFirstFailure);
    if (!self) {
        co_return false;
    }
    m_isLoading = false;
    notify();
    // The pairing goes on at once; the refresh that follows keeps the cache in bounds.
    co_return !prefetched.cachedPaths.isEmpty();
}

}  // namespace pantalla

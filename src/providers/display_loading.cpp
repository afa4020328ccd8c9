// The two loads of the display holder: fetch the document, install its display,
// then cache its media.
#include "providers/display_provider.h"

#include "models/object_reader.h"
#include "platform/diagnostic_log.h"
#include "platform/log_categories.h"
#include "providers/media_prefetch.h"
#include "services/api_service.h"
#include "services/kept_display.h"
#include "services/service_error.h"

#include <QPointer>

namespace pantalla {

namespace {

void reportPairingFailure(const QString& displayId, const std::exception& error) {
    DiagnosticLog::instance().report(
        lcPairing(),
        QStringLiteral("la pantalla %1 no se pudo enlazar: %2").arg(displayId, failureText(error)));
}

// Touches nothing of the holder, which may be gone before the disk is done.
QCoro::Task<bool> keepDisplay(QString path, QString displayId, nlohmann::json document) {
    try {
        co_await KeptDisplay::keep(std::move(path), std::move(displayId), std::move(document));
        co_return true;
    } catch (const std::exception& error) {
        DiagnosticLog::instance().report(
            lcCache(),
            QStringLiteral("no se pudo guardar la última pantalla: %1").arg(failureText(error)));
    }
    co_return false;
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
    nlohmann::json document;
    try {
        document = co_await service().fetchDisplay(displayId);
        display = std::make_shared<Display>(Display::fromJson(document));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;  // the holder went away while the document was on its way
    }
    if (!display) {
        if (!silent && !m_display && showKeptDisplay(displayId, *failure)) {
            co_return;
        }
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
        // Written only when it changed: the refresh comes every minute for months.
        KeptCopy copy{displayId, std::move(document)};
        if (m_keptDisplayPath && m_lastKept != copy) {
            const bool kept = co_await keepDisplay(*m_keptDisplayPath, displayId, copy.document);
            if (kept && self) {
                m_lastKept = std::move(copy);
            }
        }
    }
}

bool DisplayProvider::showKeptDisplay(const QString& displayId, const QString& failure) {
    if (!m_keptDisplayPath) {
        return false;
    }
    const std::optional<nlohmann::json> document = KeptDisplay::read(*m_keptDisplayPath, displayId);
    if (!document) {
        return false;
    }
    std::shared_ptr<Display> display;
    try {
        display = std::make_shared<Display>(Display::fromJson(*document));
        if (!useCachedMedia(mediaBaseUrl().toString(), *display)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;  // a copy this player can no longer read is no copy
    }
    m_lastKept = KeptCopy{displayId, *document};
    DiagnosticLog::instance().report(
        lcNetwork(), QStringLiteral("sin servicio al arrancar, se muestra la última pantalla "
                                    "guardada de %1: %2")
                         .arg(displayId, failure));
    showDisplay(std::move(display));
    return true;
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

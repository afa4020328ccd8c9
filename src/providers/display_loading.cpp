// The two loads of the display holder: fetch the document, cache its media,
// then show its display.
#include "providers/display_provider.h"

#include "models/object_reader.h"
#include "platform/log_categories.h"
#include "providers/media_prefetch.h"
#include "services/kept_display.h"
#include "services/media_store.h"
#include "services/service_error.h"

#include <QCryptographicHash>
#include <QPointer>

namespace pantalla {

namespace {

QString hashOf(const nlohmann::json& document) {
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(document.dump()),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

void reportPairingFailure(const QString& displayId, const std::exception& error) {
    qCWarning(lcPairing).noquote() << QStringLiteral("la pantalla %1 no se pudo enlazar: %2")
                                          .arg(displayId, failureText(error));
}

// Touches nothing of the holder, which may be gone before the disk is done.
QCoro::Task<bool> keepDisplay(QThreadPool& lane, QString path, QString displayId,
                              nlohmann::json document) {
    try {
        co_await KeptDisplay::keep(lane, std::move(path), std::move(displayId),
                                   std::move(document));
        co_return true;
    } catch (const std::exception& error) {
        qCWarning(lcCache).noquote()
            << QStringLiteral("no se pudo guardar la última pantalla: %1").arg(failureText(error));
    }
    co_return false;
}

}  // namespace

quint64 DisplayProvider::beginLoad(const nlohmann::json& document) {
    m_loadUnderWay = LoadUnderWay{++m_lastTicket, document};
    return m_lastTicket;
}

bool DisplayProvider::isUnderWay(quint64 ticket) const {
    return m_loadUnderWay && m_loadUnderWay->ticket == ticket;
}

void DisplayProvider::publish(const LoadResult& result) {
    m_loadUnderWay.reset();
    m_display = result.display;
    m_isLoading = false;
    notify();
}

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
        document = co_await content().fetchDisplay(displayId);
        display = std::make_shared<Display>(Display::fromJson(document));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;  // the holder went away while the document was on its way
    }
    if (!display) {
        co_await failLoad(displayId, *failure, silent);
        co_return;
    }
    if (m_loadUnderWay && m_loadUnderWay->document == document) {
        co_return;  // the load under way brings this same document, and ends the load
    }
    const quint64 ticket = beginLoad(document);
    LoadResult result = co_await prefetchMedia(media(), display, PrefetchMode::carryOn);
    if (!self || !isUnderWay(ticket)) {
        co_return;  // a newer document took over
    }
    publish(result);
    Q_EMIT loadSucceeded(hashOf(document));
    if (!self) {
        co_return;
    }
    co_await afterShown(displayId, std::move(result), std::move(document));
}

QCoro::Task<void> DisplayProvider::failLoad(QString displayId, QString failure, bool silent) {
    const QPointer<DisplayProvider> self(this);
    Q_EMIT loadFailed(failure);
    if (!self) {
        co_return;
    }
    if (!silent && !m_display && co_await showKeptDisplay(displayId, failure)) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_errorMessage = failure;
    qCWarning(lcNetwork).noquote()
        << QStringLiteral("no se pudo cargar la pantalla %1: %2").arg(displayId, failure);
    // A load still under way ends the loading itself.
    m_isLoading = m_isLoading && m_loadUnderWay.has_value();
    notify();
}

// Nothing else is under way now: what the display on show does not use may go.
QCoro::Task<void> DisplayProvider::afterShown(QString displayId, LoadResult result,
                                              nlohmann::json document) {
    const QPointer<DisplayProvider> self(this);
    media().checkCachedCopies(result.mediaUrls);
    if (!result.allCached) {
        co_return;
    }
    media().pruneCache(result.cachedPaths);
    // Written only when it changed: the refresh comes every minute for months.
    KeptCopy copy{displayId, std::move(document)};
    if (m_keptDisplayPath && m_lastKept != copy) {
        const bool kept = co_await keepDisplay(media().disk().writes(), *m_keptDisplayPath,
                                               displayId, copy.document);
        if (kept && self) {
            m_lastKept = std::move(copy);
        }
    }
}

QCoro::Task<bool> DisplayProvider::showKeptDisplay(QString displayId, QString failure) {
    if (!m_keptDisplayPath) {
        co_return false;
    }
    const QPointer<DisplayProvider> self(this);
    auto read = [path = *m_keptDisplayPath, displayId] {
        return KeptDisplay::read(path, displayId);
    };
    const std::optional<nlohmann::json> document = co_await media().disk().run(std::move(read));
    if (!self || !document) {
        co_return false;
    }
    std::shared_ptr<Display> display;
    try {
        display = std::make_shared<Display>(Display::fromJson(*document));
    } catch (const std::exception&) {
        co_return false;  // a copy this player can no longer read is no copy
    }
    const bool allCached = co_await useCachedMedia(media(), *display);
    if (!self || !allCached) {
        co_return false;
    }
    m_lastKept = KeptCopy{displayId, *document};
    qCWarning(lcNetwork).noquote()
        << QStringLiteral(
               "sin servicio al arrancar, se muestra la última pantalla guardada de %1: %2")
               .arg(displayId, failure);
    showDisplay(std::move(display));
    co_return true;
}

QCoro::Task<bool> DisplayProvider::loadInitialDisplay(QString displayId) {
    const QPointer<DisplayProvider> self(this);
    std::optional<nlohmann::json> document;
    try {
        document = co_await content().fetchDisplay(displayId);
    } catch (const std::exception& error) {
        // The pairing poll asks again on its next tick.
        reportPairingFailure(displayId, error);
    }
    if (!self) {
        co_return false;
    }
    if (!document) {
        m_isLoading = m_isLoading && m_loadUnderWay.has_value();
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
        m_isLoading = m_isLoading && m_loadUnderWay.has_value();
        notify();
        co_return false;
    }
    const quint64 ticket = beginLoad(*document);
    const LoadResult result =
        co_await prefetchMedia(media(), display, PrefetchMode::stopAtFirstFailure);
    if (!self || !isUnderWay(ticket)) {
        co_return false;
    }
    publish(result);
    Q_EMIT loadSucceeded(hashOf(*document));
    // The pairing goes on at once; the refresh that follows checks and prunes the cache.
    co_return !result.cachedPaths.isEmpty();
}

}  // namespace pantalla

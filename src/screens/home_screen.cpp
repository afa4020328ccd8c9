#include "screens/home_screen.h"

#include "platform/log_categories.h"
#include "platform/random_uuid.h"
#include "services/service_error.h"
#include "utils/local_storage_util.h"

#include <QScopeGuard>

#include <stdexcept>

namespace pantalla {

using namespace Qt::StringLiterals;

HomeScreen::View viewFor(bool isLoading, bool hasError, bool hasDisplay, bool isLinked) {
    if (isLoading) {
        return HomeScreen::View::Loading;
    }
    if (hasError && !hasDisplay) {
        return HomeScreen::View::ErrorSplash;
    }
    return isLinked ? HomeScreen::View::Canvas : HomeScreen::View::Pairing;
}

HomeScreen::HomeScreen(DisplayProvider& provider, QUrl pairingBaseUrl, KeepAwake keepAwake,
                       QObject* parent)
    : QObject(parent),
      m_pairingBaseUrl(std::move(pairingBaseUrl)),
      m_keepAwake(std::move(keepAwake)) {
    subscribe(m_provider, &provider, this, &HomeScreen::scheduleViewChoice);
    chooseView();
}

HomeScreen::~HomeScreen() {
    dispose();
}

// The identifier is one path segment, escaped like the content service's address,
// so a stored value with "/" or "?" cannot point the code at another page.
QString HomeScreen::pairingAddress() const {
    return m_pairingBaseUrl.toString(QUrl::FullyEncoded) +
           QString::fromLatin1(QUrl::toPercentEncoding(m_displayId)) + u"/new"_s;
}

void HomeScreen::initLoad() {
    if (m_keepAwake) {
        m_keepAwake();
    }
    m_refreshTimer = Scheduler::current().periodic(kRefreshPeriod, [this] { refreshSilently(); });
}

QCoro::Task<void> HomeScreen::startAfterFirstFrame() {
    const QPointer<HomeScreen> self(this);
    try {
        const std::optional<QString> stored = co_await LocalStorageUtil::getDisplayId();
        if (!self) {
            co_return;
        }
        if (!stored) {
            setDisplayId(newRandomUuid());
            m_pairingTimer =
                Scheduler::current().periodic(kPairingPeriod, [this] { pollPairing(); });
            co_return;
        }
        setLinked();
        setDisplayId(*stored);
        co_await lookUpProvider().loadDisplay(*stored, false);
    } catch (const std::exception& error) {
        // The screen stays as it started; the refresh keeps reading the store.
        qCWarning(lcConsole).nospace().noquote() << failureText(error);
    }
}

QCoro::Task<void> HomeScreen::pollPairing() {
    const QPointer<HomeScreen> self(this);
    try {
        DisplayProvider& provider = lookUpProvider();
        // The holder reports a load only once the document is in; until then
        // the screen's own flag keeps the ticks from asking again.
        if (m_pairingAttempt || provider.isLoading()) {
            co_return;
        }
        m_pairingAttempt = true;
        const auto attemptEnds = qScopeGuard([self] {
            if (self) {
                self->m_pairingAttempt = false;
            }
        });
        const QString candidate = m_displayId;
        const bool paired = co_await provider.loadInitialDisplay(candidate);
        if (!paired || !self) {
            co_return;
        }
        setLinked();
        m_pairingTimer.reset();
        co_await storeDisplayId();
    } catch (const std::exception& error) {
        qCWarning(lcConsole).nospace().noquote() << failureText(error);
    }
}

// Once linked, the identifier in use, kept in memory: a screen whose identifier
// could not be stored goes on refreshing, and the tick reads no file. Before,
// what the store holds: nothing while pairing, or, after a start that could not
// read the store, whatever it holds once it can be read.
QCoro::Task<void> HomeScreen::refreshSilently() {
    const QPointer<HomeScreen> self(this);
    try {
        const QPointer<DisplayProvider> provider(&lookUpProvider());
        std::optional<QString> id;
        if (m_isLinked) {
            id = m_displayId;
        } else {
            id = co_await LocalStorageUtil::getDisplayId();
        }
        if (id && self && provider) {
            // Not awaited: the next tick comes on time even if this load hangs.
            auto reload = provider->loadDisplay(*id, true);
            if (m_displayIdUnsaved) {
                co_await storeDisplayId();
            }
        }
    } catch (const std::exception& error) {
        qCWarning(lcConsole).nospace().noquote() << failureText(error);
    }
}

// An identifier that cannot be stored is said once, with the store's reason,
// and written again at each refresh until it is stored.
QCoro::Task<void> HomeScreen::storeDisplayId() {
    const QPointer<HomeScreen> self(this);
    try {
        co_await LocalStorageUtil::saveDisplayId(m_displayId);
        if (self) {
            m_displayIdUnsaved = false;
        }
    } catch (const StoreError& error) {
        if (self && !std::exchange(m_displayIdUnsaved, true)) {
            const QString text =
                u"el identificador %1 no quedó guardado; se intentará de nuevo "
                u"en cada actualización: %2"_s;
            qCWarning(lcPairing).noquote()
                << text.arg(m_displayId, QString::fromUtf8(error.what()));
        }
    }
}

void HomeScreen::dispose() {
    m_pairingTimer.reset();
    m_refreshTimer.reset();
}

DisplayProvider& HomeScreen::lookUpProvider() const {
    if (!m_provider) {
        throw std::logic_error("La pantalla principal no tiene DisplayProvider");
    }
    return *m_provider;
}

void HomeScreen::setLinked() {
    if (!m_isLinked) {
        m_isLinked = true;
        Q_EMIT isLinkedChanged();
        scheduleViewChoice();
    }
}

void HomeScreen::setDisplayId(const QString& displayId) {
    if (displayId != m_displayId) {
        m_displayId = displayId;
        Q_EMIT displayIdChanged();
        Q_EMIT pairingAddressChanged();
    }
}

// Changes that come together (a load's end and the pairing it completes) give
// one choice of view, on the next pass of the event loop, as a frame would.
void HomeScreen::scheduleViewChoice() {
    if (!std::exchange(m_viewChoicePending, true)) {
        QMetaObject::invokeMethod(this, &HomeScreen::chooseView, Qt::QueuedConnection);
    }
}

void HomeScreen::chooseView() {
    m_viewChoicePending = false;
    const bool loading = m_provider && m_provider->isLoading();
    const bool error = m_provider && m_provider->hasError();
    const bool display = m_provider && m_provider->hasDisplay();
    const View next = viewFor(loading, error, display, m_isLinked);
    if (next != m_view) {
        m_view = next;
        Q_EMIT viewChanged();
    }
}

}  // namespace pantalla

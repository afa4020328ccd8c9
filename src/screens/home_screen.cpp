#include "screens/home_screen.h"

#include "platform/console.h"
#include "platform/keep_awake.h"
#include "platform/random_uuid.h"
#include "services/service_error.h"
#include "utils/local_storage_util.h"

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

HomeScreen::HomeScreen(QObject* parent) : QObject(parent) {}

HomeScreen::~HomeScreen() {
    dispose();
}

void HomeScreen::setProvider(DisplayProvider* provider) {
    if (!subscribe(m_provider, provider, this, &HomeScreen::scheduleViewChoice)) {
        return;
    }
    Q_EMIT providerChanged();
    chooseView();
}

void HomeScreen::setPairingBaseUrl(const QUrl& url) {
    if (url != m_pairingBaseUrl) {
        m_pairingBaseUrl = url;
        Q_EMIT pairingBaseUrlChanged();
        Q_EMIT pairingAddressChanged();
    }
}

// The identifier is one path segment, escaped like the content service's address,
// so a stored value with "/" or "?" cannot point the code at another page.
QString HomeScreen::pairingAddress() const {
    return m_pairingBaseUrl.toString(QUrl::FullyEncoded) +
           QString::fromLatin1(QUrl::toPercentEncoding(m_displayId)) + u"/new"_s;
}

void HomeScreen::initLoad() {
    keepDisplayAwake();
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
        Console::writeLine(failureText(error));
    }
}

QCoro::Task<void> HomeScreen::pollPairing() {
    const QPointer<HomeScreen> self(this);
    try {
        DisplayProvider& provider = lookUpProvider();
        if (provider.isLoading()) {
            co_return;
        }
        const QString candidate = m_displayId;
        const bool paired = co_await provider.loadInitialDisplay(candidate);
        if (!paired || !self) {
            co_return;
        }
        setLinked();
        m_pairingTimer.reset();
        co_await LocalStorageUtil::saveDisplayId(candidate);
    } catch (const std::exception& error) {
        Console::writeLine(failureText(error));
    }
}

QCoro::Task<void> HomeScreen::refreshSilently() {
    const QPointer<HomeScreen> self(this);
    try {
        const QPointer<DisplayProvider> provider(&lookUpProvider());
        const std::optional<QString> stored = co_await LocalStorageUtil::getDisplayId();
        if (stored && self && provider) {
            // Not awaited: the next tick comes on time even if this load hangs.
            auto reload = provider->loadDisplay(*stored, true);
        }
    } catch (const std::exception& error) {
        Console::writeLine(failureText(error));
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

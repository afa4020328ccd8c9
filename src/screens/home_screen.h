#pragma once

#include "platform/scheduler.h"
#include "providers/display_provider.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

namespace pantalla {

// The program's only screen, as decisions: it keeps the display awake, resumes
// the stored display or pairs a new one through a QR code, and once linked
// reloads the display silently every minute. `view` says which of the four
// views is on show; HomeScreenItem starts it and the views draw it. The
// application makes it with the display holder it loads through.
class HomeScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the home screen's controller")
    Q_PROPERTY(pantalla::DisplayProvider* provider READ provider CONSTANT FINAL)
    Q_PROPERTY(QUrl pairingBaseUrl READ pairingBaseUrl CONSTANT FINAL)
    Q_PROPERTY(bool isLinked READ isLinked NOTIFY isLinkedChanged FINAL)
    Q_PROPERTY(QString displayId READ displayId NOTIFY displayIdChanged FINAL)
    Q_PROPERTY(QString pairingAddress READ pairingAddress NOTIFY pairingAddressChanged FINAL)
    Q_PROPERTY(View view READ view NOTIFY viewChanged FINAL)

public:
    enum class View { Loading, ErrorSplash, Canvas, Pairing };
    Q_ENUM(View)

    static constexpr std::chrono::milliseconds kPairingPeriod{6000};
    static constexpr std::chrono::milliseconds kRefreshPeriod{60000};

    // Asks the system to keep the display on; called once, at start-up.
    using KeepAwake = std::function<void()>;

    // Loads through `provider`; shows the pairing page under `pairingBaseUrl`.
    HomeScreen(DisplayProvider& provider, QUrl pairingBaseUrl, KeepAwake keepAwake,
               QObject* parent = nullptr);
    ~HomeScreen() override;
    HomeScreen(const HomeScreen&) = delete;
    HomeScreen& operator=(const HomeScreen&) = delete;

    [[nodiscard]] DisplayProvider* provider() const { return m_provider; }
    [[nodiscard]] const QUrl& pairingBaseUrl() const { return m_pairingBaseUrl; }
    [[nodiscard]] bool isLinked() const { return m_isLinked; }
    [[nodiscard]] QString displayId() const { return m_displayId; }
    // The pairing page's address for `displayId`, as the QR code shows it.
    [[nodiscard]] QString pairingAddress() const;
    [[nodiscard]] View view() const { return m_view; }
    [[nodiscard]] bool isPairing() const { return m_pairingTimer != nullptr; }

    // Start-up, run once when the screen is complete: keep-awake and the
    // refresh timer. The routine after the first frame follows.
    Q_INVOKABLE void initLoad();
    // Resumes the stored display, or makes up an identifier and starts pairing.
    QCoro::Task<void> startAfterFirstFrame();
    // One pairing attempt; every 6 seconds until it succeeds.
    QCoro::Task<void> pollPairing();
    // Reloads the display without the loading view; every 60 seconds.
    QCoro::Task<void> refreshSilently();
    // Stops both timers.
    void dispose();

Q_SIGNALS:
    void isLinkedChanged();
    void displayIdChanged();
    void pairingAddressChanged();
    void viewChanged();

private:
    void setLinked();
    void setDisplayId(const QString& displayId);
    QCoro::Task<void> storeDisplayId();
    void scheduleViewChoice();
    void chooseView();
    [[nodiscard]] DisplayProvider& lookUpProvider() const;

    QPointer<DisplayProvider> m_provider;
    QUrl m_pairingBaseUrl;
    KeepAwake m_keepAwake;
    bool m_isLinked = false;
    QString m_displayId;
    View m_view = View::Pairing;
    TimerHandle m_refreshTimer;
    TimerHandle m_pairingTimer;
    bool m_viewChoicePending = false;
    bool m_pairingAttempt = false;    // a pairing attempt is under way
    bool m_displayIdUnsaved = false;  // said once, tried again at each refresh
};

// The view for a state, by the first rule that holds: loading, an error without
// a display, linked, else pairing.
[[nodiscard]] HomeScreen::View viewFor(bool isLoading, bool hasError, bool hasDisplay,
                                       bool isLinked);

}  // namespace pantalla

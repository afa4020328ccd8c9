#pragma once

#include "models/display.h"
#include "services/api_service.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace pantalla {

// Holds the display on show, whether a load is under way and the text of the
// last failed load, and tells its listeners (`changed`) when that state changes.
// Views that bind to its properties are subscribed; C++ routines that read it
// once are not. Its loads go through the content-service client it is given.
class DisplayProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasDisplay READ hasDisplay NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed FINAL)

public:
    using Factory = std::function<DisplayProvider*()>;

    // Not default-constructible on purpose: QML then makes it through `create`.
    // Without a `service` every load fails.
    explicit DisplayProvider(ApiService* service, QObject* parent = nullptr);

    // The root registry: the engine asks this on the first lookup and owns the
    // result. The engine makes QML singletons itself, so the application hands
    // in how to make the holder (with its service) through `setFactory`: the
    // one process-wide seam the platform forces here. Without a factory the
    // holder has no service.
    static DisplayProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // Replaces how the holder is made; an empty factory restores the default.
    static void setFactory(Factory factory);

    // Keeps a copy of each display that loads with all its media cached at
    // `path`, and shows that copy when the first load at start fails.
    void keepLastDisplayAt(QString path) { m_keptDisplayPath = std::move(path); }

    // The media store's address, where media without a cached copy is read from.
    [[nodiscard]] QUrl mediaBaseUrl() const;

    [[nodiscard]] std::shared_ptr<const Display> display() const { return m_display; }
    [[nodiscard]] bool hasDisplay() const { return m_display != nullptr; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    // Fetches the display `displayId`, installs it and caches its media. A
    // failure of the fetch or of the document ends in `errorMessage`; a failed
    // download is only logged. Notifies at its start unless silent, and at its end.
    // Keeping the last display, a load with every medium cached replaces the kept
    // copy; a failed load that is not silent, with nothing on show, shows the
    // copy of `displayId` instead of the error when its media are all cached.
    QCoro::Task<void> loadDisplay(QString displayId, bool silent = false);
    // Puts `display` on show as it is, without the content service (the kept
    // copy at start, a preview of a document read from a file), and clears any
    // load or error. Its media are read from where its elements point, or from
    // the media store.
    void showDisplay(std::shared_ptr<Display> display);
    // The load of a display being paired: answers whether at least one picture
    // or video got its local copy, stopping at the first failed download.
    // Leaves `errorMessage` alone.
    QCoro::Task<bool> loadInitialDisplay(QString displayId);

Q_SIGNALS:
    // The notification: every listener rebuilds from the current state.
    void changed();

protected:
    // Only the loads write the state; they notify when the behaviour says so.
    void setDisplay(std::shared_ptr<Display> display) { m_display = std::move(display); }
    void setLoading(bool loading) { m_isLoading = loading; }
    void setErrorMessage(std::optional<QString> message) { m_errorMessage = std::move(message); }
    void notify() { Q_EMIT changed(); }

private:
    // The service the loads go through; throws when there is none.
    [[nodiscard]] ApiService& service() const;
    // After the first load at start failed with `failure`: shows the kept copy
    // of `displayId` when there is one with all its media cached.
    bool showKeptDisplay(const QString& displayId, const QString& failure);

    QPointer<ApiService> m_service;
    std::shared_ptr<Display> m_display;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_keptDisplayPath;  // none: no copy kept nor shown
    struct KeptCopy {
        QString displayId;
        nlohmann::json document;
        bool operator==(const KeptCopy&) const = default;
    };
    std::optional<KeptCopy> m_lastKept;  // what the file at m_keptDisplayPath holds
};

// Points a view's `held` holder at `next` and moves its subscription along:
// `onChanged` of `view` then runs after every notification of the new holder.
// Answers false when `next` is already the one held.
template <typename View>
bool subscribe(QPointer<DisplayProvider>& held, DisplayProvider* next, View* view,
               void (View::*onChanged)()) {
    if (held == next) {
        return false;
    }
    if (held) {
        QObject::disconnect(held, nullptr, view, nullptr);
    }
    held = next;
    if (held) {
        QObject::connect(held, &DisplayProvider::changed, view, onChanged);
    }
    return true;
}

}  // namespace pantalla

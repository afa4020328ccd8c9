#pragma once

#include "models/display.h"
#include "providers/media_prefetch.h"
#include "services/content_client.h"
#include "services/media_store.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace pantalla {

// Holds the display on show, whether a load is under way and the text of the
// last failed load, and tells its listeners (`changed`) when that state changes.
// Views that bind to its properties are subscribed; C++ routines that read it
// once are not. Its loads fetch documents through the content client and media
// through the media store it is given. The application makes one and hands it
// to the views.
//
// Loads are ordered: a load puts its display on show only once its media are
// in, in one change, so no view reads a display before it is announced. At most
// one load runs; a refresh that comes meanwhile fetches the document and lets
// the running load finish when it brings the same document, or takes over
// when it differs: the older load's display is then never shown.
class DisplayProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the holder and hands it to the views")
    Q_PROPERTY(bool hasDisplay READ hasDisplay NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed FINAL)

public:
    // A holder without the two (a test's, which is handed its state) fails
    // every load; without a media store, media is read from no address.
    DisplayProvider(ContentClient* content, MediaStore* media, QObject* parent = nullptr);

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

    // Fetches the display `displayId`, caches its media and then shows it. A
    // failure of the fetch or of the document ends in `errorMessage`; a failed
    // download is only logged. Notifies at its start unless silent, and at its
    // end; a load that finds the running one bringing the same document leaves
    // the end to it. Once shown, the display's cached media are checked with the
    // store in the background, and the cache is pruned of what it does not use.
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
    // or video got its local copy, stopping at the first failed download, and
    // shows the display then. Leaves `errorMessage` alone.
    QCoro::Task<bool> loadInitialDisplay(QString displayId);

Q_SIGNALS:
    // The notification: every listener rebuilds from the current state.
    void changed();
    // A load put its display on show; `documentHash` is the SHA-256 of its
    // document (hexadecimal). For the operator's figures, not for views.
    void loadSucceeded(const QString& documentHash);
    // A load of the display failed for `reason` (pairing attempts are not loads).
    void loadFailed(const QString& reason);

protected:
    // Only the loads write the state; they notify when the behaviour says so.
    void setDisplay(std::shared_ptr<Display> display) { m_display = std::move(display); }
    void setLoading(bool loading) { m_isLoading = loading; }
    void setErrorMessage(std::optional<QString> message) { m_errorMessage = std::move(message); }
    void notify() { Q_EMIT changed(); }

private:
    // The clients the loads go through; each throws when there is none.
    [[nodiscard]] ContentClient& content() const;
    [[nodiscard]] MediaStore& media() const;
    // Marks a load of `document` as the one under way; answers its ticket.
    quint64 beginLoad(const nlohmann::json& document);
    // Whether the load with `ticket` is still the one under way.
    [[nodiscard]] bool isUnderWay(quint64 ticket) const;
    // Puts a load's display on show, ends the load and notifies.
    void publish(const LoadResult& result);
    // A load whose document did not come: the error, unless the kept copy shows.
    QCoro::Task<void> failLoad(QString displayId, QString failure, bool silent);
    // After a load's display went on show: background checks, pruning, kept copy.
    QCoro::Task<void> afterShown(QString displayId, LoadResult result, nlohmann::json document);
    // After the first load at start failed with `failure`: shows the kept copy
    // of `displayId` when there is one with all its media cached.
    QCoro::Task<bool> showKeptDisplay(QString displayId, QString failure);

    QPointer<ContentClient> m_content;
    QPointer<MediaStore> m_media;
    std::shared_ptr<Display> m_display;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    struct LoadUnderWay {
        quint64 ticket = 0;
        nlohmann::json document;
    };
    std::optional<LoadUnderWay> m_loadUnderWay;
    quint64 m_lastTicket = 0;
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

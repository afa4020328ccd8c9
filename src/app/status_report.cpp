/*
 * Gathers the player's figures from the signals of the screen, the provider, the media store and
 * the play report, and writes them to the status and metrics files. Handlers update m_figures and
 * call statusChanged(), which delays the status write a little; a periodic tick writes both files
 * and measures the cache again. File sizes are read on the disk worker by coroutines that resume
 * here, so after each wait they must check that the object still exists. stop() ends the timers
 * and leaves the last word in the files.
 */
#include "app/status_report.h"

#include "app/metrics_text.h"
#include "app/status_document.h"
#include "platform/log_categories.h"
#include "platform/wall_clock.h"
#include "services/media_cache.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

namespace pantalla {

namespace {

// No view stands for Stopped; stop() sets that state itself.
ScreenState stateOf(HomeScreen::View view) {
    switch (view) {
        case HomeScreen::View::Loading:
            return ScreenState::Loading;
        case HomeScreen::View::ErrorSplash:
            return ScreenState::Error;
        case HomeScreen::View::Canvas:
            return ScreenState::Playing;
        case HomeScreen::View::Pairing:
            break;
    }
    return ScreenState::Pairing;
}

struct CacheSize {
    qint64 files = 0;
    qint64 bytes = 0;
};

// On the disk worker: the files of the cache folder, not its validators.
CacheSize cacheSizeOf(const QString& folder) {
    CacheSize size;
    // Without the flag for subdirectories the walk stays at the top level, and a folder that does
    // not exist gives zero files and bytes.
    QDirIterator files(folder, QDir::Files);
    while (files.hasNext()) {
        files.next();
        ++size.files;
        size.bytes += files.fileInfo().size();
    }
    return size;
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at any of
// the three steps leaves the earlier file as it was.
void writeNow(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        qCWarning(lcOperator).noquote()
            << QStringLiteral("no se pudo escribir %1: %2").arg(path, file.errorString());
    }
}

}  // namespace

StatusReport::StatusReport(HomeScreen& home, DisplayProvider& holder, MediaStore& media,
                           PlayReport& plays, const Files& files, PlayerFigures figures,
                           QObject* parent)
    : QObject(parent),
      m_home(&home),
      m_holder(&holder),
      m_media(&media),
      m_figures(std::move(figures)) {
    QThreadPool& lane = media.disk().housekeeping();
    // An empty path turns that file off: its pointer stays null, and every write checks for it.
    if (!files.status.isEmpty()) {
        m_statusFile = std::make_unique<ReplacedFile>(files.status, lane);
    }
    if (!files.metrics.isEmpty()) {
        m_metricsFile = std::make_unique<ReplacedFile>(files.metrics, lane);
    }
    connect(&home, &HomeScreen::viewChanged, this, &StatusReport::readScreen);
    connect(&home, &HomeScreen::displayIdChanged, this, &StatusReport::readScreen);
    connect(&home, &HomeScreen::pairingAddressChanged, this, &StatusReport::readScreen);
    connect(&holder, &DisplayProvider::changed, this, &StatusReport::readScreen);
    connect(&holder, &DisplayProvider::loadSucceeded, this, &StatusReport::onLoadSucceeded);
    connect(&holder, &DisplayProvider::loadFailed, this, &StatusReport::onLoadFailed);
    connect(&media, &MediaStore::mediaDownloaded, this, &StatusReport::onMediaDownloaded);
    connect(&plays, &PlayReport::turnEnded, this, &StatusReport::onTurnEnded);
    m_every = Scheduler::current().periodic(kEvery, [this] { writeEvery(); });
    // The signals tell only of later changes, so the present screen is read once, before the first
    // write shows it.
    readScreen();
    writeEvery();
}

void StatusReport::readScreen() {
    if (!m_home || !m_holder) {
        return;
    }
    const ScreenState state = stateOf(m_home->view());
    QString pairing = state == ScreenState::Pairing ? m_home->pairingAddress() : QString();
    if (state == ScreenState::Pairing && m_home->displayId().isEmpty()) {
        pairing.clear();  // no identifier yet: the code is not on show
    }
    const QString error = m_holder->errorMessageText();
    // Several signals lead here and may come without a change in these four fields; comparing them
    // avoids a needless write.
    if (state != m_figures.state || m_home->displayId() != m_figures.displayId ||
        pairing != m_figures.pairingAddress || error != m_figures.errorReason) {
        m_figures.state = state;
        m_figures.displayId = m_home->displayId();
        m_figures.pairingAddress = pairing;
        m_figures.errorReason = error;
        statusChanged();
    }
}

void StatusReport::onLoadSucceeded(const QString& documentHash) {
    ++m_figures.loads;
    m_figures.lastLoadAt = WallClock::now();
    m_figures.documentHash = documentHash;
    readScreen();
    // Needed even after readScreen(), which asks for a write only when the screen's fields differ,
    // while the load count and time have changed in any case.
    statusChanged();
    measureCache();
}

void StatusReport::onLoadFailed(const QString& reason) {
    ++m_figures.loadFailures;
    m_figures.lastFailureAt = WallClock::now();
    m_figures.lastFailureReason = reason;
    readScreen();
    statusChanged();
}

void StatusReport::onTurnEnded(const ShownTurn& turn) {
    ++m_figures.elementsShown;
    if (turn.kind == ElementType::video && turn.end == TurnEnd::Failed) {
        ++m_figures.videoFailures;
    }
    statusChanged();
}

// The path is taken by value because the coroutine runs on after the signal's argument may be
// gone.
QCoro::Task<void> StatusReport::onMediaDownloaded(QString path) {
    const QPointer<StatusReport> self(this);
    ++m_figures.mediaDownloads;
    statusChanged();
    if (!m_media) {
        co_return;
    }
    // Named, not a temporary of the awaited call: this compiler destroys those twice.
    auto measure = [path] { return std::max<qint64>(0, QFileInfo(path).size()); };
    const qint64 bytes = co_await m_media->disk().run(std::move(measure));
    if (self) {
        // No write is asked for here; the bytes go out with whichever write comes next.
        m_figures.mediaDownloadBytes += bytes;
    }
}

// One measure at a time: a slow disk does not pile them up.
QCoro::Task<void> StatusReport::measureCache() {
    // A request made during a measure is dropped, not queued; the periodic tick measures again
    // later.
    if (m_measuring || !m_media) {
        co_return;
    }
    const QPointer<StatusReport> self(this);
    m_measuring = true;
    auto measure = [folder = MediaCache::folder()] { return cacheSizeOf(folder); };
    const CacheSize size = co_await m_media->disk().run(std::move(measure));
    // Checked before m_measuring is cleared, since the flag is itself a member of the object that
    // may be gone.
    if (!self) {
        co_return;
    }
    m_measuring = false;
    if (size.files != m_figures.cachedFiles || size.bytes != m_figures.cachedBytes) {
        m_figures.cachedFiles = size.files;
        m_figures.cachedBytes = size.bytes;
        statusChanged();
    }
}

void StatusReport::statusChanged() {
    // The first change starts the delay and later ones ride along without restarting it, so a
    // burst gives one write and a steady stream of changes cannot put it off for ever.
    if (!m_statusDelay && m_statusFile) {
        m_statusDelay = Scheduler::current().oneShot(kStatusDelay, [this] { writeStatus(); });
    }
}

void StatusReport::writeStatus() {
    // Clearing the handle lets the next change start a new delay.
    m_statusDelay.reset();
    if (m_statusFile) {
        // Stamped at every write, even when nothing else changed: healthOf() takes an old stamp as
        // a sign that the player no longer keeps its status.
        m_figures.updatedAt = WallClock::now();
        m_statusFile->write(statusJson(m_figures));
    }
}

void StatusReport::writeEvery() {
    writeStatus();
    if (m_metricsFile) {
        m_metricsFile->write(metricsText(m_figures));
    }
    measureCache();
}

void StatusReport::stop() {
    // The timers go first, so that neither can queue another replacement while the lane is being
    // emptied.
    m_statusDelay.reset();
    m_every.reset();
    m_figures.state = ScreenState::Stopped;
    m_figures.updatedAt = WallClock::now();
    // A replacement still on the lane would land after these and undo them.
    if (m_media) {
        m_media->disk().housekeeping().waitForDone();
    }
    if (m_statusFile) {
        // Written on the calling thread and not through the lane, so the attempt is over when
        // stop() returns and the process may end.
        writeNow(m_statusFile->path(), statusJson(m_figures));
    }
    if (m_metricsFile) {
        writeNow(m_metricsFile->path(), metricsText(m_figures, false));
    }
}

}  // namespace pantalla

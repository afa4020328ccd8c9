#pragma once

#include "models/display.h"
#include "platform/log_output.h"
#include "platform/manual_scheduler.h"
#include "platform/player_hooks.h"
#include "providers/display_provider.h"
#include "services/content_client.h"
#include "services/media_store.h"
#include "services/network_client.h"
#include "services/service_addresses.h"

#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace pantalla::test {

// Collects the console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    [[nodiscard]] const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    LogOutput::Sink m_previous;
};

// Virtual time for the process while it lives: its scheduler is the hooks'.
class VirtualTime {
public:
    VirtualTime() : m_hooks(PlayerHooks::timersFrom(m_scheduler)) {}
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    void advance(std::chrono::milliseconds duration) { m_scheduler.advance(duration); }
    [[nodiscard]] ManualScheduler& scheduler() { return m_scheduler; }

private:
    ManualScheduler m_scheduler;
    InstalledHooks m_hooks;
};

// The wall clock reads what `source` says while it lives.
class ClockAt {
public:
    explicit ClockAt(WallClock::Source source)
        : m_hooks(PlayerHooks::timeFrom(std::move(source))) {}

private:
    InstalledHooks m_hooks;
};

// A screen's content client and media store over `addresses`, sharing one
// network client, as the application builds them. The network client goes
// first, so each request still under way ends before the services go.
struct ScreenServices {
    explicit ScreenServices(const ServiceAddresses& addresses, CacheLimits limits = {})
        : network(std::make_unique<NetworkClient>()),
          content(addresses.contentServiceBaseUrl, *network),
          media(addresses.mediaBaseUrl, limits, *network) {}
    ~ScreenServices() { network.reset(); }
    ScreenServices(const ScreenServices&) = delete;
    ScreenServices& operator=(const ScreenServices&) = delete;

    std::unique_ptr<NetworkClient> network;
    ContentClient content;
    MediaStore media;
};

// A temporary directory of the test's own, made the process's TMPDIR while it
// lives, with the per-user cache, state and runtime folders (XDG_CACHE_HOME,
// XDG_STATE_HOME, XDG_RUNTIME_DIR) inside it, so the media cache, the play
// records, the status, the picture socket and every temporary file stay inside it.
class PrivateTmpDir {
public:
    PrivateTmpDir();
    ~PrivateTmpDir();
    PrivateTmpDir(const PrivateTmpDir&) = delete;
    PrivateTmpDir& operator=(const PrivateTmpDir&) = delete;

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    // Each variable set, and what it was before (none: unset).
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_previous;
};

// A holder whose state a test sets directly, as a load would; with a media
// store, its sections read media without a cached copy from that store.
class ScriptedDisplayProvider : public DisplayProvider {
public:
    explicit ScriptedDisplayProvider(MediaStore* media = nullptr)
        : DisplayProvider(nullptr, media) {}
    using DisplayProvider::notify;
    using DisplayProvider::setDisplay;
    using DisplayProvider::setErrorMessage;
    using DisplayProvider::setLoading;
};

// The whole content of the file at `path`, or "<missing>".
[[nodiscard]] QByteArray fileContents(const QString& path);

// `size` bytes of a pattern that does not repeat every 256 bytes, so a piece
// lost, doubled or out of order shows in a comparison.
[[nodiscard]] QByteArray patternedBytes(qsizetype size);

// A display parsed from a document written in the test.
[[nodiscard]] std::shared_ptr<Display> displayFrom(const char* json);

}  // namespace pantalla::test

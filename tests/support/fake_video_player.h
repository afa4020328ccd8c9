#pragma once

#include "platform/player_hooks.h"
#include "platform/video_player.h"

#ifndef Q_MOC_RUN
#include "platform/completion.h"
#endif

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace pantalla::test {

// A player that does what it is told: each request stays pending until the test
// finishes or fails it, and the test reports positions, the end and errors.
class FakeVideoPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    enum class Request { Initialize, Volume, Play };

    explicit FakeVideoPlayer(QUrl source) : m_source(std::move(source)) {}
    ~FakeVideoPlayer() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> play() override;
    void release() override;

    // What the player was asked, in order: "initialize", "volume 0", "looping off",
    // "play", "release".
    [[nodiscard]] const QStringList& calls() const { return m_calls; }
    [[nodiscard]] const QUrl& source() const { return m_source; }
    [[nodiscard]] std::optional<double> volume() const { return m_volume; }
    [[nodiscard]] bool isPending(Request request) const;

    // Settle the pending request. Finishing the initialisation opens the media.
    void finishInitialize(Microseconds duration, QSizeF naturalSize = {1920, 1080});
    void finish(Request request);
    void fail(Request request, const QString& why = QStringLiteral("fails on purpose"));
    // Initialise, mute and play in one go.
    void startPlaying(Microseconds duration, QSizeF naturalSize = {1920, 1080});

    void reportPosition(Microseconds position);
    // Paused at a position equal to the duration.
    void reachEnd();
    void enterErrorState(const QString& why = QStringLiteral("fails on purpose"));
    // Hands the drawing surface a picture of one colour.
    void showPicture(const QColor& colour);

private:
    Completion& pending(Request request);
    QCoro::Task<> await(Request request, const QString& call);

    QUrl m_source;
    QStringList m_calls;
    std::optional<double> m_volume;
    std::map<Request, std::unique_ptr<Completion>> m_requests;
};

// Makes every video player a FakeVideoPlayer while it lives, and keeps them.
class FakeVideoPlayers {
public:
    FakeVideoPlayers();
    ~FakeVideoPlayers();
    FakeVideoPlayers(const FakeVideoPlayers&) = delete;
    FakeVideoPlayers& operator=(const FakeVideoPlayers&) = delete;

    // Every player made, oldest first; an entry is null once its object is gone.
    [[nodiscard]] const QList<QPointer<FakeVideoPlayer>>& made() const { return m_made; }
    [[nodiscard]] FakeVideoPlayer* last() const;
    // Players made and not yet released.
    [[nodiscard]] int unreleased() const;
    // Player objects still in memory, after deferred deletions ran.
    [[nodiscard]] int alive() const;
    // Drops the entries of players that are gone, so a long run keeps no list of them.
    void forgetGone();

private:
    QList<QPointer<FakeVideoPlayer>> m_made;
    InstalledHooks m_hooks;
};

}  // namespace pantalla::test

/*
 * Stands in for real video playback with players whose requests are settled by the test. Each
 * awaited request is logged and parked on a completion kept per request kind; the test's calls
 * then change the player's state, notify listeners and settle that completion, which lets the
 * waiting code go on. Releasing a player fails what is parked and makes later awaited requests
 * throw. The factory half hooks player creation and watches the players through weak pointers,
 * without owning them.
 */
#include "support/fake_video_player.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QVideoFrameFormat>

namespace pantalla::test {

namespace {

QString nameOf(FakeVideoPlayer::Request request) {
    switch (request) {
        case FakeVideoPlayer::Request::Initialize:
            return QStringLiteral("initialize");
        case FakeVideoPlayer::Request::Volume:
            return QStringLiteral("volume");
        case FakeVideoPlayer::Request::Play:
            return QStringLiteral("play");
    }
    return {};
}

}  // namespace

FakeVideoPlayer::~FakeVideoPlayer() {
    release();
}

QCoro::Task<> FakeVideoPlayer::initialize() {
    return await(Request::Initialize, QStringLiteral("initialize"));
}

QCoro::Task<> FakeVideoPlayer::setVolume(double volume) {
    m_volume = volume;
    return await(Request::Volume, QStringLiteral("volume %1").arg(volume));
}

QCoro::Task<> FakeVideoPlayer::setLooping(bool looping) {
    m_calls.append(looping ? QStringLiteral("looping on") : QStringLiteral("looping off"));
    co_return;
}

QCoro::Task<> FakeVideoPlayer::play() {
    return await(Request::Play, QStringLiteral("play"));
}

// The call is logged even on a released player, where the exception reaches whoever awaits the
// task. A new request of the same kind replaces the earlier completion, so the test can settle
// only the latest one.
QCoro::Task<> FakeVideoPlayer::await(Request request, const QString& call) {
    m_calls.append(call);
    if (isReleased()) {
        throw VideoPlayerError("the player was released");
    }
    auto& slot = m_requests[request];
    slot = std::make_unique<Completion>();
    co_await *slot;
}

void FakeVideoPlayer::release() {
    if (isReleased()) {
        return;
    }
    m_calls.append(QStringLiteral("release"));
    setReleased();
    // The map is emptied before anything is failed, so code resumed by a failure cannot disturb
    // this loop, and it already finds the player released.
    auto requests = std::exchange(m_requests, {});
    for (auto& [request, completion] : requests) {
        completion->fail(std::make_exception_ptr(VideoPlayerError("the player was released")));
    }
}

bool FakeVideoPlayer::isPending(Request request) const {
    const auto found = m_requests.find(request);
    return found != m_requests.end() && !found->second->isSettled();
}

// Stops the test run when nothing is pending, so a test that settles a request too early or twice
// fails at once.
Completion& FakeVideoPlayer::pending(Request request) {
    if (!isPending(request)) {
        qFatal("FakeVideoPlayer: no %s request is pending", qPrintable(nameOf(request)));
    }
    return *m_requests.at(request);
}

// The media is opened and listeners are told before the completion succeeds, so the code awaiting
// initialize() resumes with duration and size in place.
void FakeVideoPlayer::finishInitialize(Microseconds duration, QSizeF naturalSize) {
    Completion& completion = pending(Request::Initialize);
    setOpened(duration, naturalSize);
    notifyListeners();
    completion.succeed();
}

void FakeVideoPlayer::finish(Request request) {
    Completion& completion = pending(request);
    if (request == Request::Play) {
        // Playing from the end starts over: at position 10 s of 10 s it goes back to 0, while at 4
        // s it carries on from there.
        if (position() >= duration()) {
            setPosition(Microseconds{0});
        }
        setPlaying(true);
        notifyListeners();
    }
    completion.succeed();
}

void FakeVideoPlayer::fail(Request request, const QString& why) {
    pending(request).fail(std::make_exception_ptr(VideoPlayerError(why.toStdString())));
}

// Each step needs its request to be pending already, so the code under test must ask for the
// volume and then for play as soon as the step before is settled; otherwise pending() aborts.
void FakeVideoPlayer::startPlaying(Microseconds duration, QSizeF naturalSize) {
    finishInitialize(duration, naturalSize);
    finish(Request::Volume);
    finish(Request::Play);
}

void FakeVideoPlayer::reportPosition(Microseconds position) {
    setPosition(position);
    notifyListeners();
}

void FakeVideoPlayer::reachEnd() {
    setEnded();
    notifyListeners();
}

void FakeVideoPlayer::enterErrorState(const QString& why) {
    setErrorState(why);
    notifyListeners();
}

void FakeVideoPlayer::showPicture(const QColor& colour) {
    const QSize size(16, 16);
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBX8888));
    if (!frame.map(QVideoFrame::WriteOnly)) {
        qFatal("FakeVideoPlayer: cannot write a picture");
    }
    // The image wraps the mapped memory of the frame without copying it, so it must be filled
    // before unmap(). The stride comes from the frame because rows may be padded beyond 16 * 4 =
    // 64 bytes.
    QImage image(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0),
                 QImage::Format_RGBX8888);
    image.fill(colour);
    frame.unmap();
    setPicture(frame);
}

FakeVideoPlayers::FakeVideoPlayers()
    : m_hooks(PlayerHooks::videoPlayersFrom([this](const QUrl& source) {
          auto* player = new FakeVideoPlayer(source);
          m_made.append(player);
          return VideoPlayerPtr(player);
      })) {}

// Members go in reverse order of declaration, so the hooks, whose factory appends to the list, are
// destroyed before the list.
FakeVideoPlayers::~FakeVideoPlayers() = default;

FakeVideoPlayer* FakeVideoPlayers::last() const {
    return m_made.isEmpty() ? nullptr : m_made.last().data();
}

int FakeVideoPlayers::unreleased() const {
    return static_cast<int>(std::count_if(m_made.begin(), m_made.end(), [](const auto& player) {
        return player && !player->isReleased();
    }));
}

void FakeVideoPlayers::forgetGone() {
    m_made.removeIf([](const QPointer<FakeVideoPlayer>& player) { return player.isNull(); });
}

int FakeVideoPlayers::alive() const {
    // Objects given to deleteLater() would otherwise still count until the event loop next ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(std::count_if(m_made.begin(), m_made.end(),
                                          [](const auto& player) { return !player.isNull(); }));
}

}  // namespace pantalla::test

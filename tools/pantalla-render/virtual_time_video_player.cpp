#include "virtual_time_video_player.h"

#include "platform/qt_video_player.h"

namespace pantalla::render {

using std::chrono::milliseconds;

namespace {

// How often a playing video reports its position: coarser than a backend's
// tenth of a second, so a long preview takes few steps, yet often enough for a
// section to see the video move on.
constexpr milliseconds kProgressPeriod{1000};

std::exception_ptr failure(const QString& text) {
    return std::make_exception_ptr(VideoPlayerError(text.toStdString()));
}

}  // namespace

VirtualTimeVideoPlayer::VirtualTimeVideoPlayer(QUrl source, ManualScheduler& time, QObject* parent)
    : VideoPlayer(parent),
      m_source(std::move(source)),
      m_time(time),
      m_player(new QMediaPlayer(this)) {
    // No audio output: a preview makes no sound, and the screen plays muted.
    m_player->setVideoSink(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, &VirtualTimeVideoPlayer::onPicture);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            &VirtualTimeVideoPlayer::onMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { onError(text); });
}

VirtualTimeVideoPlayer::~VirtualTimeVideoPlayer() {
    release();
}

QCoro::Task<> VirtualTimeVideoPlayer::initialize() {
    if (isReleased()) {
        throw VideoPlayerError("the player was released");
    }
    if (!m_opening) {
        m_opening = std::make_unique<Completion>();
        m_player->setSource(m_source);
    }
    co_await *m_opening;
}

QCoro::Task<> VirtualTimeVideoPlayer::setVolume(double /*volume*/) {
    if (isReleased()) {
        throw VideoPlayerError("the player was released");
    }
    co_return;
}

// Sections play each video once; a preview has no loop to keep.
QCoro::Task<> VirtualTimeVideoPlayer::setLooping(bool /*looping*/) {
    if (isReleased()) {
        throw VideoPlayerError("the player was released");
    }
    co_return;
}

QCoro::Task<> VirtualTimeVideoPlayer::play() {
    if (isReleased() || !isInitialized()) {
        throw VideoPlayerError("the player is not initialised");
    }
    if (position() >= duration()) {
        setPosition(Microseconds{0});
    }
    const auto from = std::chrono::duration_cast<milliseconds>(position());
    m_playingSince = m_time.now() - from;
    m_end = m_time.oneShot(std::chrono::duration_cast<milliseconds>(duration()) - from,
                           [this] { reachEnd(); });
    m_progress = m_time.periodic(kProgressPeriod, [this] { reportProgress(); });
    setPlaying(true);
    notifyListeners();
    co_return;
}

void VirtualTimeVideoPlayer::release() {
    if (isReleased()) {
        return;
    }
    setReleased();
    m_end.reset();
    m_progress.reset();
    m_awaitingPicture = false;
    m_player->disconnect(this);
    m_player->stop();
    m_player->setVideoSink(nullptr);
    m_player->deleteLater();
    // Last: a waiter resumes inside this call and may do anything.
    if (m_opening) {
        m_opening->fail(failure(QStringLiteral("the player was released")));
    }
}

bool VirtualTimeVideoPlayer::isBusy() const {
    return (m_opening && !m_opening->isSettled()) || m_awaitingPicture;
}

void VirtualTimeVideoPlayer::seekToPresent() {
    if (isReleased() || !isInitialized()) {
        return;
    }
    const Microseconds present = presentPosition();
    if (isPlaying()) {
        setPosition(present);
    }
    // The last picture stands a moment before the end, which has none of its own.
    const qint64 durationMs = std::chrono::duration_cast<milliseconds>(duration()).count();
    const qint64 target =
        std::clamp<qint64>(std::chrono::duration_cast<milliseconds>(present).count(), 0,
                           std::max<qint64>(durationMs - 1, 0));
    if (target == m_shownMs && picture().isValid()) {
        return;
    }
    m_shownMs = target;
    m_awaitingPicture = true;
    m_player->setPosition(target);
}

void VirtualTimeVideoPlayer::onMediaStatus(QMediaPlayer::MediaStatus status) {
    const bool opening = m_opening && !m_opening->isSettled();
    if (status == QMediaPlayer::InvalidMedia) {
        onError(m_player->errorString());
        return;
    }
    if (status != QMediaPlayer::LoadedMedia || !opening) {
        return;
    }
    setOpened(std::chrono::milliseconds(m_player->duration()), naturalSizeOf(*m_player));
    // Paused, the backend decodes the first picture and then one per seek.
    m_awaitingPicture = true;
    m_shownMs = 0;
    m_player->pause();
    notifyListeners();
    m_opening->succeed();
}

void VirtualTimeVideoPlayer::onError(const QString& text) {
    m_awaitingPicture = false;
    if (m_opening && !m_opening->isSettled()) {
        m_opening->fail(
            failure(text.isEmpty() ? QStringLiteral("the media cannot be played") : text));
        return;
    }
    if (isInitialized()) {
        m_end.reset();
        m_progress.reset();
        setErrorState(text);
        notifyListeners();
    }
}

void VirtualTimeVideoPlayer::onPicture(const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return;
    }
    setPicture(frame);
    m_awaitingPicture = false;
}

void VirtualTimeVideoPlayer::reachEnd() {
    m_progress.reset();
    m_playingSince.reset();
    setEnded();
    notifyListeners();
}

void VirtualTimeVideoPlayer::reportProgress() {
    setPosition(presentPosition());
    notifyListeners();
}

VideoPlayer::Microseconds VirtualTimeVideoPlayer::presentPosition() const {
    if (!m_playingSince) {
        return position();
    }
    return std::min<Microseconds>(m_time.now() - *m_playingSince, duration());
}

}  // namespace pantalla::render

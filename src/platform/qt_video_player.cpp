/*
 * Plays one source through QMediaPlayer and turns its signals into the state that VideoPlayer
 * keeps and announces to listeners. initialize() must come before play(): it sets the source and
 * waits on m_opening, which the first LoadedMedia report completes through finishOpening() and an
 * error fails. From then on status, playback and position reports update that state until
 * release(), which the destructor also calls.
 */
#include "platform/qt_video_player.h"

#include "platform/log_categories.h"

#include <QAudioOutput>
#include <QMediaMetaData>

namespace pantalla {

namespace {

using Microseconds = VideoPlayer::Microseconds;

Microseconds fromMilliseconds(qint64 milliseconds) {
    return std::chrono::milliseconds(milliseconds);
}

std::exception_ptr failure(const QString& text) {
    return std::make_exception_ptr(VideoPlayerError(text.toStdString()));
}

const char* const kReleased = "el reproductor ya se liberó";

// The backend's own text is English and says the same in more words; a line
// for the person who runs the screen names the kind of failure in Spanish.
QString reasonOf(QMediaPlayer::Error error) {
    switch (error) {
        case QMediaPlayer::ResourceError:
            return QStringLiteral("no se pudo leer el archivo");
        case QMediaPlayer::FormatError:
            return QStringLiteral("formato no admitido");
        case QMediaPlayer::NetworkError:
            return QStringLiteral("error de red");
        case QMediaPlayer::AccessDeniedError:
            return QStringLiteral("acceso denegado");
        case QMediaPlayer::NoError:
            break;
    }
    return QStringLiteral("no se puede reproducir");
}

}  // namespace

// The resolution in the media's own metadata comes first; failing that, the active video track's
// is used. The active track is -1 when there is none, hence the range check.
QSizeF naturalSizeOf(const QMediaPlayer& player) {
    const QSize size = player.metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.isValid()) {
        return size;
    }
    const auto tracks = player.videoTracks();
    const int track = player.activeVideoTrack();
    if (track >= 0 && track < tracks.size()) {
        return tracks.at(track).value(QMediaMetaData::Resolution).toSize();
    }
    return {};
}

QtVideoPlayer::QtVideoPlayer(QUrl source, QObject* parent)
    : VideoPlayer(parent),
      m_source(std::move(source)),
      m_player(new QMediaPlayer(this)),
      m_audio(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { setPicture(frame); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::onMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtVideoPlayer::onError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtVideoPlayer::onPlaybackState);
    // The backend reports the position as it plays (about ten times a second).
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtVideoPlayer::onPosition);
}

QtVideoPlayer::~QtVideoPlayer() {
    release();
}

QCoro::Task<> QtVideoPlayer::initialize() {
    if (isReleased()) {
        throw VideoPlayerError(kReleased);
    }
    // Later callers wait on the same opening, so the source is set once. m_opening must exist
    // before setSource(), or a status reported during that call would find nothing to settle.
    if (!m_opening) {
        m_opening = std::make_unique<Completion>();
        m_player->setSource(m_source);
    }
    co_await *m_opening;
}

QCoro::Task<> QtVideoPlayer::setVolume(double volume) {
    if (isReleased()) {
        throw VideoPlayerError(kReleased);
    }
    // Values outside the range are pulled in, so 1.4 plays at 1.0.
    m_audio->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    co_return;
}

QCoro::Task<> QtVideoPlayer::setLooping(bool looping) {
    if (isReleased()) {
        throw VideoPlayerError(kReleased);
    }
    m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    co_return;
}

QCoro::Task<> QtVideoPlayer::play() {
    if (isReleased() || !isInitialized()) {
        throw VideoPlayerError("el reproductor no está listo");
    }
    // At the end, play() starts over: with position and duration both at 10 s, it goes back to 0.
    // The position is also set here because onPosition() ignores reports while the player is not
    // playing.
    if (position() >= duration()) {
        m_player->setPosition(0);
        setPosition(Microseconds{0});
    }
    m_player->play();
    co_return;
}

void QtVideoPlayer::release() {
    if (isReleased()) {
        return;
    }
    // Marked first, so a second call, such as the destructor's, returns at once. Disconnecting
    // comes before stop(), whose state change would otherwise come back into this object.
    setReleased();
    m_player->disconnect(this);
    m_player->stop();
    // The sink is a member and is destroyed before the child objects, so the player must let go of
    // it here. deleteLater() allows release() to be called from one of the player's own signals.
    m_player->setVideoSink(nullptr);
    m_player->deleteLater();
    m_audio->deleteLater();
    // Last: a waiter resumes inside this call and may do anything.
    if (m_opening) {
        m_opening->fail(failure(QString::fromUtf8(kReleased)));
    }
}

void QtVideoPlayer::onMediaStatus(QMediaPlayer::MediaStatus status) {
    // Only an opening still unsettled may be finished; a LoadedMedia reported later falls through
    // to a plain notification.
    const bool opening = m_opening && !m_opening->isSettled();
    switch (status) {
        case QMediaPlayer::LoadedMedia:
            if (opening) {
                finishOpening();
                return;
            }
            break;
        case QMediaPlayer::InvalidMedia:
            // One failed opening can arrive both here and through errorOccurred. The first report
            // settles m_opening, and the second finds it settled and does nothing while the player
            // is not initialized.
            onError(QMediaPlayer::FormatError, m_player->errorString());
            return;
        case QMediaPlayer::EndOfMedia:
            setEnded();
            break;
        default:
            break;
    }
    if (isInitialized()) {
        notifyListeners();
    }
}

void QtVideoPlayer::onError(QMediaPlayer::Error error, const QString& text) {
    qCDebug(lcVideo).nospace().noquote() << m_source.fileName() << ": " << text;
    // During the opening the error goes to whoever awaits initialize(); after it, the error
    // becomes state that listeners read. The backend's text goes to the log only.
    if (m_opening && !m_opening->isSettled()) {
        m_opening->fail(failure(reasonOf(error)));
        return;
    }
    if (isInitialized()) {
        setErrorState(reasonOf(error));
        notifyListeners();
    }
}

void QtVideoPlayer::onPlaybackState(QMediaPlayer::PlaybackState state) {
    if (!isInitialized()) {
        return;
    }
    setPlaying(state == QMediaPlayer::PlayingState);
    notifyListeners();
}

// The duration and size are stored before the waiters resume, so they find them ready. succeed()
// stays last because a waiter may run inside it and even release the player.
void QtVideoPlayer::finishOpening() {
    setOpened(fromMilliseconds(m_player->duration()), naturalSizeOf(*m_player));
    notifyListeners();
    m_opening->succeed();
}

// Reports while playing only: the end has its own report, at exactly the
// duration, and a position reported after it would move the player back.
void QtVideoPlayer::onPosition(qint64 milliseconds) {
    if (!isInitialized() || !isPlaying()) {
        return;
    }
    // The backend can report slightly past the end: 10,020 ms of a 10,000 ms video is kept as
    // 10,000.
    setPosition(std::min(fromMilliseconds(milliseconds), duration()));
    notifyListeners();
}

}  // namespace pantalla

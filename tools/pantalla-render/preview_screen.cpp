#include "preview_screen.h"

#include "platform/pending_pictures.h"
#include "widgets/section_cycle.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>

namespace pantalla::render {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The screen of the player without its home screen: the turned canvas alone.
constexpr auto kScreen = R"(
import QtQuick
import Pantalla

Window {
    id: window

    required property DisplayProvider holder

    visible: false

    RotatedScreenWrapper {
        anchors.fill: parent
        provider: window.holder

        Item {
            CanvasView {
                holder: window.holder
            }
        }
    }
}
)";

// How long the backend may take to open a video (as long as a screen lets it)
// or decode one picture of it, and a picture to decode, before the preview goes
// on without it.
constexpr milliseconds kVideoBudget = SectionCycle::kVideoOpeningLimit;
constexpr milliseconds kPictureBudget = 30s;
// Frames drawn at most while waiting for the screen to stand still.
constexpr int kMaxFrames = 10;

}  // namespace

PreviewScreen::PreviewScreen(QSize size, QUrl mediaBase, QDateTime clockAtStart)
    : m_size(size),
      m_clockAtStart(std::move(clockAtStart)),
      m_hooks(PlayerHooks{
          &m_time,
          [this] { return m_clockAtStart.addMSecs(m_time.now().count()); },
          [this](const QUrl& source) {
              auto* player = new VirtualTimeVideoPlayer(source, m_time);
              m_players.emplace_back(player);
              return VideoPlayerPtr(player);
          },
      }),
      m_media(std::move(mediaBase), {}, m_network) {}

PreviewScreen::~PreviewScreen() {
    m_engine.reset();
}

bool PreviewScreen::show(std::shared_ptr<Display> display) {
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Qt 6.4 does not look for modules in the resources by default.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlEngine::setObjectOwnership(&m_holder, QQmlEngine::CppOwnership);
    m_engine->setInitialProperties({{QStringLiteral("holder"), QVariant::fromValue(&m_holder)}});
    m_engine->loadData(kScreen);
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (m_window == nullptr) {
        m_failures.append(QStringLiteral("the screen could not be built"));
        return false;
    }
    m_window->resize(m_size);
    m_window->show();
    m_holder.showDisplay(std::move(display));
    settleMoment();
    return true;
}

void PreviewScreen::advanceTo(milliseconds moment) {
    for (auto due = m_time.nextDueTime(); due && *due <= moment; due = m_time.nextDueTime()) {
        m_time.advance(*due - m_time.now());
        settleMoment();
    }
    if (moment > m_time.now()) {
        m_time.advance(moment - m_time.now());
        settleMoment();
    }
}

QImage PreviewScreen::frame() {
    QImage shown;
    for (int drawn = 0; drawn < kMaxFrames; ++drawn) {
        for (const auto& player : m_players) {
            if (player) {
                player->seekToPresent();
            }
        }
        if (!serveUntil([this] { return !videosBusy(); }, kVideoBudget)) {
            giveUpWaitingVideos();
        }
        // Drawing builds the sections, which may set new pictures to decode.
        QImage drawnNow = m_window->grabWindow();
        const bool loading = picturesLoading() || videosBusy();
        if (!loading && drawnNow == shown) {
            return drawnNow;
        }
        shown = std::move(drawnNow);
        if (loading && !serveUntil([this] { return !picturesLoading(); }, kPictureBudget)) {
            m_failures.append(QStringLiteral("a picture took too long to decode"));
        }
    }
    return shown;
}

// The sections' coroutines go on inside the events served here: a video
// element's start resumes once the backend has opened its media, and plays
// from this very moment.
void PreviewScreen::settleMoment() {
    QCoreApplication::processEvents();
    const auto opening = [this] {
        return std::any_of(m_players.begin(), m_players.end(), [](const auto& player) {
            return player && !player->isInitialized() && !player->isReleased() && player->isBusy();
        });
    };
    if (!serveUntil([&] { return !opening(); }, kVideoBudget)) {
        for (const auto& player : m_players) {
            if (player && !player->isInitialized() && player->isBusy()) {
                m_failures.append(QStringLiteral("the video backend did not open %1 in time")
                                      .arg(player->source().toString()));
                player->release();  // its start fails, as a video that cannot play
            }
        }
    }
    QCoreApplication::processEvents();
}

bool PreviewScreen::videosBusy() {
    std::erase_if(m_players, [](const auto& player) { return player.isNull(); });
    return std::any_of(m_players.begin(), m_players.end(),
                       [](const auto& player) { return player->isBusy(); });
}

bool PreviewScreen::picturesLoading() const {
    return m_window && anyPicturePending(m_window->contentItem());
}

template <typename Done>
bool PreviewScreen::serveUntil(Done done, milliseconds budget) {
    const QDeadlineTimer deadline(budget);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void PreviewScreen::giveUpWaitingVideos() {
    for (const auto& player : m_players) {
        if (player && player->isInitialized() && player->isBusy()) {
            m_failures.append(QStringLiteral("the video backend gave no picture of %1 in time")
                                  .arg(player->source().toString()));
            player->giveUpWaiting();
        }
    }
}

}  // namespace pantalla::render

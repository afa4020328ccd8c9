/*
 * Runs the application as an object inside the test. start() builds a MyApp from fixed settings,
 * the accessors reach through it, and stop() destroys it. They answer null or an empty value while
 * there is no application, so they can be called before a start or after a stop.
 */
#include "support/player_in_process.h"

#include <QTest>

namespace pantalla::test {

PlayerInProcess::PlayerInProcess(ServiceAddresses addresses, QSize size)
    : m_addresses(std::move(addresses)), m_size(size) {}

PlayerInProcess::~PlayerInProcess() {
    stop();
}

bool PlayerInProcess::start() {
    // The settings begin from an empty environment, so variables set on the test machine are not
    // passed in.
    DeploymentSettings settings = DeploymentSettings::fromEnvironment(QProcessEnvironment());
    settings.addresses = m_addresses;
    settings.windowSize = m_size;
    settings.offlineStart = m_offlineStart;
    m_app = std::make_unique<MyApp>();
    // A failed start leaves m_app in place until stop() or the next start.
    if (!m_app->start(settings)) {
        qWarning() << "the application did not start";
        return false;
    }
    return QTest::qWaitForWindowExposed(window());
}

void PlayerInProcess::stop() {
    m_app.reset();
}

QQuickWindow* PlayerInProcess::window() const {
    if (!m_app) {
        return nullptr;
    }
    const auto roots = m_app->engine().rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

HomeScreen* PlayerInProcess::home() const {
    return m_app ? m_app->home() : nullptr;
}

DisplayProvider* PlayerInProcess::holder() const {
    return m_app ? m_app->holder() : nullptr;
}

QImage PlayerInProcess::frame() const {
    QQuickWindow* shown = window();
    return shown ? shown->grabWindow() : QImage();
}

QColor PlayerInProcess::colourAt(double x, double y) const {
    const QImage image = frame();
    if (image.isNull()) {
        return {};
    }
    const auto at = [](double fraction, int size) {
        // A fraction of 1.0 on a width of 320 gives 320, one past the last column, and is clamped
        // to 319; 0.5 gives 160.
        return std::clamp(static_cast<int>(fraction * size), 0, size - 1);
    };
    return image.pixelColor(at(x, image.width()), at(y, image.height()));
}

}  // namespace pantalla::test

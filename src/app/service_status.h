#pragma once

#include "platform/scheduler.h"

#include <QObject>

class QQuickWindow;

namespace pantalla {

// Keeps the service manager that started the player informed: ready once the
// first frame is on screen, then alive at half its watchdog interval for as long
// as the GUI event loop turns, so a player that hangs is restarted. Without a
// manager nothing is armed and nothing is said.
class ServiceStatus : public QObject {
    Q_OBJECT

public:
    explicit ServiceStatus(Scheduler& scheduler);

    // Says "ready" after the first frame `window` puts on screen, once.
    void readyAfterFirstFrame(QQuickWindow* window);

private:
    TimerHandle m_keepAlive;
};

}  // namespace pantalla

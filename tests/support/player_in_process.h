#pragma once

#include "app/my_app.h"
#include "providers/display_provider.h"
#include "screens/home_screen.h"
#include "services/service_addresses.h"

#include <QImage>
#include <QQuickWindow>
#include <QSize>

#include <memory>

namespace pantalla::test {

// The whole application in the test's own process, as `pantalla` runs it, in a
// window of `size` over the services at `addresses`. Time is whatever the test
// installed (virtual time, fake video players); the identifier store is the one
// the test relocated. Starting again after a stop is a restart: a new client,
// holder and screen over the same store and cache.
class PlayerInProcess {
public:
    explicit PlayerInProcess(ServiceAddresses addresses, QSize size = {320, 180});
    ~PlayerInProcess();
    PlayerInProcess(const PlayerInProcess&) = delete;
    PlayerInProcess& operator=(const PlayerInProcess&) = delete;

    // Whether the next start keeps and shows the last display (off unless set).
    void setOfflineStart(bool on) { m_offlineStart = on; }
    // Starts the application and waits for its window; false (and a warning) when it fails.
    [[nodiscard]] bool start();
    void stop();

    [[nodiscard]] QQuickWindow* window() const;
    [[nodiscard]] HomeScreen* home() const;
    [[nodiscard]] DisplayProvider* holder() const;
    // What the window shows now.
    [[nodiscard]] QImage frame() const;
    // The colour at a point of the window given as fractions of its width and height.
    [[nodiscard]] QColor colourAt(double x, double y) const;

private:
    ServiceAddresses m_addresses;
    QSize m_size;
    bool m_offlineStart = false;
    std::unique_ptr<MyApp> m_app;
};

}  // namespace pantalla::test

#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace pantalla::test {

// The demo content service (PANTALLA_DEMO_SERVICE) in a process of its own, on a
// free loopback port, with a cache folder of its own; killed when this goes.
class DemoServiceProcess {
public:
    // One request as the service logged it, such as "GET /media/a.png -> 200",
    // and when the test read it (milliseconds since the service started).
    struct Answered {
        QString line;
        qint64 atMs = 0;
    };

    explicit DemoServiceProcess(const QStringList& arguments = {});
    ~DemoServiceProcess();
    DemoServiceProcess(const DemoServiceProcess&) = delete;
    DemoServiceProcess& operator=(const DemoServiceProcess&) = delete;

    // http://127.0.0.1:PORT/ once the service listens; empty if it never did.
    [[nodiscard]] const QUrl& base() const { return m_base; }
    // Every request answered so far, in order.
    [[nodiscard]] const QList<Answered>& answered();
    // The answered lines that begin with `prefix`, in order.
    [[nodiscard]] QStringList linesStartingWith(const QString& prefix);

private:
    QTemporaryDir m_cache;
    QProcess m_process;
    QElapsedTimer m_clock;
    QUrl m_base;
    QList<Answered> m_answered;
};

}  // namespace pantalla::test

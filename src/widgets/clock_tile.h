#pragma once

#include "platform/scheduler.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace pantalla {

// "HH:mm:ss": hours 00 to 23, each field two digits.
[[nodiscard]] QString clockText(const QDateTime& time);

// The text of a clock tile. While running it shows the current local time from
// the moment it starts, and changes when the wall clock's second changes.
class ClockTile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)

public:
    explicit ClockTile(QObject* parent = nullptr);

    [[nodiscard]] bool isRunning() const { return m_running; }
    void setRunning(bool running);
    [[nodiscard]] const QString& text() const { return m_text; }

Q_SIGNALS:
    void runningChanged();
    void textChanged();

private:
    // Reads the time and waits for the start of the next second.
    void show();

    bool m_running = false;
    QString m_text;
    TimerHandle m_nextSecond;
};

}  // namespace pantalla

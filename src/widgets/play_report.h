#pragma once

#include "models/shown_turn.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace pantalla {

// Where the section players report each turn that ends, for whoever keeps
// the play records and counts what was shown; the players know nothing of
// files. The application makes one and hands it down to the canvas.
class PlayReport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the play report")

public:
    using QObject::QObject;

    void report(const ShownTurn& turn) { Q_EMIT turnEnded(turn); }

    // Set while the player shuts down, so the turns it cuts say so.
    void setStopping() { m_stopping = true; }
    [[nodiscard]] bool isStopping() const { return m_stopping; }

Q_SIGNALS:
    void turnEnded(const pantalla::ShownTurn& turn);

private:
    bool m_stopping = false;
};

}  // namespace pantalla

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace pantalla {

struct LogLine;

// What becomes of messages of categories that are not the player's.
enum class ForeignMessages {
    own,      // the player's: through the handler like its own lines
    forward,  // to the handler installed before (a test framework's)
};

// Installs the player's one message handler for every qCInfo, qCWarning,
// qCCritical of the process. The loops' console lines go to standard output at
// once; every other line goes through the diagnostic log, whose rate budget and
// bound keep a burst from flooding the output. Lines from other threads are
// handed to the GUI thread's log. Installing again reads JOURNAL_STREAM anew.
void installMessageHandler(ForeignMessages foreign = ForeignMessages::own);

// The line a message becomes: the console's and the player's own lines as they
// were said, an area's report after its name ("pantalla.video: ..."), and Qt's
// messages after their category unless it is the default one.
[[nodiscard]] LogLine lineOf(QtMsgType type, QByteArrayView category, const QString& message);

}  // namespace pantalla

#pragma once

#include <QtGlobal>

namespace pantalla {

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

}  // namespace pantalla

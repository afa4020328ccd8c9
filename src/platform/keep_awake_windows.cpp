#include "platform/keep_awake.h"

#include <windows.h>

namespace pantalla {

void keepDisplayAwake() {
    // Continuous: the state holds for this thread until changed, which the program never does.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

}  // namespace pantalla

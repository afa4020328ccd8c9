/*
 * Looks up the installed scheduler on each call, so changed hooks count from the next call.
 */
#include "platform/scheduler.h"

#include "platform/player_hooks.h"
#include "platform/qt_scheduler.h"

namespace pantalla {

Scheduler& Scheduler::current() {
    static QtScheduler qtTimers;
    Scheduler* installed = PlayerHooks::current().scheduler;
    return installed != nullptr ? *installed : qtTimers;
}

}  // namespace pantalla

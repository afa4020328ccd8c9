#include "platform/scheduler.h"

#include "platform/qt_scheduler.h"

namespace pantalla {

namespace {
Scheduler* g_installed = nullptr;
}  // namespace

Scheduler& Scheduler::current() {
    static QtScheduler qtTimers;
    return g_installed != nullptr ? *g_installed : qtTimers;
}

void Scheduler::install(Scheduler* scheduler) {
    g_installed = scheduler;
}

}  // namespace pantalla

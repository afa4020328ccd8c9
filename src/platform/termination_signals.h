#pragma once

namespace pantalla {

// Makes SIGTERM and SIGINT end the event loop like a quit, so the program
// unwinds and undoes what it asked of the system (the X screen saver, DPMS).
// Does nothing where the platform has no such signals.
void quitOnTerminationSignals();

}  // namespace pantalla

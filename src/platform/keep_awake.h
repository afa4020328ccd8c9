#pragma once

namespace pantalla {

// Asks the operating system to keep the display on while the program runs. The
// request is made once per start and never withdrawn; where it cannot be made
// the console says so in one line, and the program carries on.
void keepDisplayAwake();

}  // namespace pantalla

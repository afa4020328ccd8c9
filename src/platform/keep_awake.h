#pragma once

namespace pantalla {

// Asks the operating system to keep the display on while the program runs. The
// request is made once per start; only what the X server was asked is undone,
// at exit. Where a request cannot be made the console says so in one line, and
// the program carries on.
void keepDisplayAwake();

}  // namespace pantalla

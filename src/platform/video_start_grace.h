#pragma once

namespace pantalla {

// A decoder starts a stream slower than it then keeps up with it: at 2160p its
// first frames come out up to a few tenths of a second apart, while later ones
// come out well ahead of time. A video sink that reports its lateness upstream
// makes the decoder throw those first frames away, so every video start, and
// every turn of a one-video loop, loses a handful of them.
//
// Once installed, every GStreamer video sink made in this process shows the
// frames of the first two seconds of its stream even when they come up to
// 0.3 s late, and reports no lateness upstream meanwhile; then it goes back to
// its own settings, so a video the machine cannot decode in time still drops
// frames instead of falling further and further behind. Call once GStreamer is initialised (the
// media backend initialises it); before that, and where GStreamer is not the
// backend, it does nothing. Later calls do nothing.
void installVideoStartGrace();

}  // namespace pantalla

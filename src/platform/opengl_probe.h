#pragma once

#include <QString>

namespace pantalla {

// What the machine's OpenGL turned out to be, asked before any window exists.
struct OpenGlProbe {
    bool usable = false;
    QString renderer;  // GL_RENDERER, such as "llvmpipe (LLVM 15.0.6, 256 bits)"
    // Whether the machine has a graphics device at all; without one OpenGL can
    // only be a software rasterizer, and the probe does not load it.
    bool graphicsDevice = true;
};

// Makes an OpenGL context current on an offscreen surface and reads its
// renderer. Needs the application object; an unusable OpenGL is a value. On
// Linux a machine without a render node (/dev/dri/renderD*) is answered at
// once: loading the software rasterizer only to name it costs tens of MiB that
// stay mapped for the life of the process, and a fifth of a second at start.
[[nodiscard]] OpenGlProbe probeOpenGl();

// Whether `renderer` names a rasterizer that draws with the CPU (Mesa's
// llvmpipe, softpipe and swrast).
[[nodiscard]] bool isSoftwareRasterizer(const QString& renderer);

}  // namespace pantalla

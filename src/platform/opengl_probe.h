#pragma once

#include <QString>

namespace pantalla {

// What the machine's OpenGL turned out to be, asked before any window exists.
struct OpenGlProbe {
    bool usable = false;
    QString renderer;  // GL_RENDERER, such as "llvmpipe (LLVM 15.0.6, 256 bits)"
};

// Makes an OpenGL context current on an offscreen surface and reads its
// renderer. Needs the application object; an unusable OpenGL is a value.
[[nodiscard]] OpenGlProbe probeOpenGl();

// Whether `renderer` names a rasterizer that draws with the CPU (Mesa's
// llvmpipe, softpipe and swrast).
[[nodiscard]] bool isSoftwareRasterizer(const QString& renderer);

}  // namespace pantalla

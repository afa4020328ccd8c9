#pragma once

#include "app/deployment_settings.h"
#include "platform/opengl_probe.h"

#include <QString>

#include <functional>

namespace pantalla {

// The scene graph the player draws with, and the console line that says why.
struct RendererChoice {
    bool software = false;
    QString line;
};

// Decides from the setting; `probe` is asked only when the setting is auto.
// Auto takes the GPU scene graph over hardware OpenGL only: a software
// rasterizer repaints the whole window per frame, the software scene graph
// only what changed.
[[nodiscard]] RendererChoice chooseRenderer(RendererSetting setting,
                                            const std::function<OpenGlProbe()>& probe);

// Makes the choice Qt Quick's; before any window exists.
void applyRenderer(const RendererChoice& choice);

}  // namespace pantalla

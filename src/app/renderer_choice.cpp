/*
 * Picks between the GPU and the software scene graph and hands the pick to Qt Quick.
 * chooseRenderer() sets nothing itself: it returns a flag and a Spanish line with the reason
 * filled into one of two templates. applyRenderer() then turns the flag alone into a graphics API.
 */
#include "app/renderer_choice.h"

#include <QQuickWindow>

namespace pantalla {

namespace {

const QString kGpu = QStringLiteral("Renderizador: GPU (%1)");
const QString kSoftware = QStringLiteral("Renderizador: software (%1)");

}  // namespace

RendererChoice chooseRenderer(RendererSetting setting, const std::function<OpenGlProbe()>& probe) {
    switch (setting) {
        case RendererSetting::Gpu:
            return {false, kGpu.arg(QStringLiteral("PANTALLA_RENDERER=gpu"))};
        case RendererSetting::Software:
            return {true, kSoftware.arg(QStringLiteral("PANTALLA_RENDERER=software"))};
        case RendererSetting::Auto:
            break;
    }
    // One probe feeds the three checks below, and the first that fails gives the reason; the
    // renderer's name is looked at only once OpenGL is known to be usable.
    const OpenGlProbe openGl = probe();
    if (!openGl.graphicsDevice) {
        return {true, kSoftware.arg(QStringLiteral("no hay dispositivo gráfico"))};
    }
    if (!openGl.usable) {
        return {true, kSoftware.arg(QStringLiteral("OpenGL no se puede usar"))};
    }
    if (isSoftwareRasterizer(openGl.renderer)) {
        return {true,
                kSoftware.arg(QStringLiteral("OpenGL dibuja por software: ") + openGl.renderer)};
    }
    return {false, kGpu.arg(QStringLiteral("OpenGL por hardware: ") + openGl.renderer)};
}

void applyRenderer(const RendererChoice& choice) {
    QQuickWindow::setGraphicsApi(choice.software ? QSGRendererInterface::Software
                                                 : QSGRendererInterface::OpenGL);
}

}  // namespace pantalla

/*
 * Finds out whether an OpenGL context can be created and what its renderer is called, using a
 * temporary offscreen surface. The device check comes first, so without a render node no context
 * is attempted.
 */
#include "platform/opengl_probe.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace pantalla {

namespace {

bool hasGraphicsDevice() {
#ifdef Q_OS_LINUX
    // Device nodes are not regular files, so QDir lists them only with the System filter.
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files)
                .isEmpty();
#else
    return true;
#endif
}

}  // namespace

OpenGlProbe probeOpenGl() {
    if (!hasGraphicsDevice()) {
        return {false, {}, false};
    }
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // The name is copied while the context is still current, as the driver owns the original; a
    // null name gives an empty string.
    OpenGlProbe probe{name != nullptr, QString::fromUtf8(name)};
    context.doneCurrent();
    return probe;
}

bool isSoftwareRasterizer(const QString& renderer) {
    for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.contains(QLatin1StringView(rasterizer), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

}  // namespace pantalla

#include "MaxTextureSize.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {
int cachedSize = 0;
int overrideSize = 0;

int QueryDriver()
{
    // A context needs a GUI application; without one (a console program, a test)
    // there is nothing to ask and the caller falls back to a safe cap.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return 0;
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return 0;
    GLint size = 0;
    context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    context.doneCurrent();
    return size > 0 ? int(size) : 0;
}
} // namespace

int GetMaxTextureSize()
{
    if (overrideSize > 0)
        return overrideSize;
    if (cachedSize == 0)
        cachedSize = QueryDriver();
    return cachedSize;
}

void OverrideMaxTextureSize(int size)
{
    overrideSize = size > 0 ? size : 0;
}

#pragma once
// Render windows that render inside a modified-time caching scope over their
// own renderers, so each pipeline's modified time is computed once per render.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkXOpenGLRenderWindow.h>

// The render window of our Qt views (QVTKOpenGLNativeWidget).
class vtkZELGenericOpenGLRenderWindow : public vtkGenericOpenGLRenderWindow {
public:
    static vtkZELGenericOpenGLRenderWindow* New();
    vtkTypeMacro(vtkZELGenericOpenGLRenderWindow, vtkGenericOpenGLRenderWindow);
    void Render() override;

protected:
    vtkZELGenericOpenGLRenderWindow() = default;
    ~vtkZELGenericOpenGLRenderWindow() override = default;

private:
    vtkZELGenericOpenGLRenderWindow(const vtkZELGenericOpenGLRenderWindow&) = delete;
    void operator=(const vtkZELGenericOpenGLRenderWindow&) = delete;
};

// What vtkRenderWindow::New yields once our factory is registered (the
// stand-alone X11 window, e.g. of an off-screen query).
class vtkZELXOpenGLRenderWindow : public vtkXOpenGLRenderWindow {
public:
    static vtkZELXOpenGLRenderWindow* New();
    vtkTypeMacro(vtkZELXOpenGLRenderWindow, vtkXOpenGLRenderWindow);
    void Render() override;

protected:
    vtkZELXOpenGLRenderWindow() = default;
    ~vtkZELXOpenGLRenderWindow() override = default;

private:
    vtkZELXOpenGLRenderWindow(const vtkZELXOpenGLRenderWindow&) = delete;
    void operator=(const vtkZELXOpenGLRenderWindow&) = delete;
};

/*
 * Overrides Render in both window classes so that a vtkEnableMTimeCaching scope over the window's
 * renderers lasts for the whole superclass render.
 */
#include "vtkZELRenderWindows.h"

#include <vtkObjectFactory.h>

#include "vtkMTimeCachingPipeline.h"

vtkObjectFactoryNewMacro(vtkZELGenericOpenGLRenderWindow);
vtkObjectFactoryNewMacro(vtkZELXOpenGLRenderWindow);

void vtkZELGenericOpenGLRenderWindow::Render()
{
    vtkEnableMTimeCaching caching(this->GetRenderers());
    this->Superclass::Render();
}

void vtkZELXOpenGLRenderWindow::Render()
{
    vtkEnableMTimeCaching caching(this->GetRenderers());
    this->Superclass::Render();
}

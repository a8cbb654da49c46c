#pragma once
// The small 3D preview of the import dialogs: a VTK view inside the dialog
// with one renderer, set up as every model preview is.
#include <utility>
#include <vector>

#include <vtkSmartPointer.h>

class QVTKOpenGLNativeWidget;
class QWidget;
class vtkActor;
class vtkRenderer;

// A view with the program's render window, interactor and one renderer,
// given the preview lights (intensity 1.0, mode 0, elevation 10, azimuth -15).
QVTKOpenGLNativeWidget* MakePreviewWidget(QWidget* parent);
vtkRenderer* PreviewRenderer(QVTKOpenGLNativeWidget* preview);
// Shows exactly the actors marked visible; fits the camera to them when a
// visibility changed (again at the size the view is drawn at, until the
// person turns or zooms the model), then redraws.
void ShowPreviewActors(QVTKOpenGLNativeWidget* preview, const std::vector<std::pair<vtkActor*, bool>>& actors);

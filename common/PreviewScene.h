#pragma once
// The projection, lights, mouse behaviour and model material shared by every
// 3D view and model preview.
class QVTKOpenGLNativeWidget;
class vtkActor;
class vtkRenderWindowInteractor;
class vtkRenderer;

// Grey level r = g = b of a model; the main window changes it with the
// session's model grey and then re-applies SetActorMaterial.
extern double ModelGreyLevel;

// Positions of the three lights of light mode 0, left to right, in the
// camera's frame (the camera at (0, 0, 1) looking at the origin).
extern const double PreviewLightPositions[3][3];

// Parallel projection on the window's renderer (one is added when it has
// none), SetupPreviewLights on it, a new vtkInteractorStyleCX3D on its
// interactor and exact wheel steps from Qt (see WheelStepFilter).
void SetupPreviewWindow(QVTKOpenGLNativeWidget* window, double intensity, int lightMode, double elevation,
                        double azimuth);

// Replaces the renderer's lights: mode 0 three lights (left, centre, right)
// at 0.4 x intensity; mode 2 one light from (elevation, azimuth) degrees at
// 1.3 x intensity with half the ambient light; any other mode one light from
// those angles at the given intensity. The lights turn with the camera.
void SetupPreviewLights(vtkRenderer* renderer, double intensity, int lightMode, double elevation, double azimuth);

// The model material: no specular, diffuse 0.7, ambient 0.3, Phong shading,
// the model grey; 40000 cloud points on a vtkLODActor. Null is left alone.
void SetActorMaterial(vtkActor* actor);
// Ambient and diffuse colour (ModelGreyLevel, ModelGreyLevel, ModelGreyLevel).
void SetModelColor(vtkActor* actor);
// Ambient and diffuse colour (0.3, 0.6, 0.9).
void SetHighlightColor(vtkActor* actor);

#pragma once
// The preview actor of one imported object: a mapper on its mesh, its
// texture (limited to what the graphics card takes) lit fully by ambient
// light, invisible until the list shows it.
#include <vtkSmartPointer.h>

class vtkActor;
class vtkImageData;
class vtkPolyData;

vtkSmartPointer<vtkActor> MakeObjectActor(vtkPolyData* mesh, vtkImageData* texture);

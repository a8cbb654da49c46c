/*
 * Wraps one imported mesh and its optional texture into a preview actor that starts hidden, so the
 * caller decides when it shows.
 */
#include "ObjectActor.h"

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include "common/ModelTexture.h"

vtkSmartPointer<vtkActor> MakeObjectActor(vtkPolyData* mesh, vtkImageData* texture)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(mesh);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    if (texture) {
        actor->SetTexture(MakeLimitedTexture(texture));
        // Full white ambient light keeps the texture's own colours visible even on sides the
        // scene's lights do not reach.
        actor->GetProperty()->SetAmbientColor(1, 1, 1);
        actor->GetProperty()->SetAmbient(1.0);
    }
    actor->VisibilityOff();
    return actor;
}

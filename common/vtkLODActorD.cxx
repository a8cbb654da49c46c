#include "vtkLODActorD.h"

#include <vtkMapper.h>
#include <vtkMaskPoints.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkPolyDataMapper.h>
#include <vtkObjectFactory.h>
#include <vtkTexture.h>

vtkStandardNewMacro(vtkLODActorD);

void vtkLODActorD::Render(vtkRenderer* renderer, vtkMapper* mapper)
{
    // The mapper takes the texture (already bound by this actor) and the
    // texture coordinates only when the actor it draws for holds the texture.
    if (this->Device->GetTexture() != this->GetTexture()) {
        const bool hadTexture = this->Device->GetTexture() != nullptr;
        this->Device->SetTexture(this->GetTexture());
        // Its shaders are remade only when the mapper changes.
        if (mapper && hadTexture != (this->GetTexture() != nullptr))
            mapper->Modified();
    }
    this->Superclass::Render(renderer, mapper);
}

void vtkLODActorD::UpdateOwnLODs()
{
    if (!this->Mapper) {
        vtkErrorMacro("Cannot create LODs with out a mapper.");
        return;
    }
    if (!this->MediumMapper) {
        this->CreateOwnLODs(); // builds the filters and mappers, then comes back here
        return;
    }
    this->MediumResFilter->SetInputConnection(this->Mapper->GetInputConnection(0, 0));
    this->LowResFilter->SetInputConnection(this->Mapper->GetInputConnection(0, 0));
    if (auto* mask = vtkMaskPoints::SafeDownCast(this->MediumResFilter))
        mask->SetMaximumNumberOfPoints(this->NumberOfCloudPoints);
    // The settings every poly data mapper has (lookup table, scalar range,
    // colouring, clipping planes); the shader code lives in the property.
    this->MediumMapper->vtkPolyDataMapper::ShallowCopy(this->Mapper);
    this->MediumMapper->SetInputConnection(this->MediumResFilter->GetOutputPort());
    this->LowMapper->vtkPolyDataMapper::ShallowCopy(this->Mapper);
    this->LowMapper->ScalarVisibilityOff();
    this->LowMapper->SetInputConnection(this->LowResFilter->GetOutputPort());
    this->BuildTime.Modified();
}

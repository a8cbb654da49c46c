#include "vtkLODActorD.h"

#include <vtkMapper.h>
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

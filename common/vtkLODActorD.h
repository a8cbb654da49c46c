#pragma once
// vtkLODActor that draws its texture: VTK's LOD actor draws through an inner
// actor that never receives the texture, so a textured model came out in its
// plain property colour.
#include <vtkLODActor.h>

class vtkLODActorD : public vtkLODActor {
public:
    static vtkLODActorD* New();
    vtkTypeMacro(vtkLODActorD, vtkLODActor);

    void Render(vtkRenderer* renderer, vtkMapper* mapper) override;

protected:
    vtkLODActorD() = default;
    ~vtkLODActorD() override = default;

private:
    vtkLODActorD(const vtkLODActorD&) = delete;
    void operator=(const vtkLODActorD&) = delete;
};

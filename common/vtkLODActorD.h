#pragma once
// vtkLODActor that draws its texture: VTK's LOD actor draws through an inner
// actor that never receives the texture, so a textured model came out in its
// plain property colour. Its own lower levels of detail copy the mapper's
// settings without the OpenGL mapper's deprecated shader-code accessors,
// which VTK's copy calls (and warns about) on every rebuild.
#include <vtkLODActor.h>

class vtkLODActorD : public vtkLODActor {
public:
    static vtkLODActorD* New();
    vtkTypeMacro(vtkLODActorD, vtkLODActor);

    void Render(vtkRenderer* renderer, vtkMapper* mapper) override;

protected:
    void UpdateOwnLODs() override;

    vtkLODActorD() = default;
    ~vtkLODActorD() override = default;

private:
    vtkLODActorD(const vtkLODActorD&) = delete;
    void operator=(const vtkLODActorD&) = delete;
};

#pragma once
// vtkPolyDataNormals with a fast path for the common case of a scanned model:
// a triangle mesh whose cells are already consistently ordered and that has
// no edge sharp enough to split (nor any non-manifold edge or point). Such a
// mesh would come out with the same points, cells and arrays plus point
// normals; the fast path computes just those normals, the same way, and
// passes the rest on sharing the input's arrays. Any other mesh or setting
// runs the full filter.
#include <vtkPolyDataNormals.h>

class vtkPolyDataNormalsD : public vtkPolyDataNormals {
public:
    static vtkPolyDataNormalsD* New();
    vtkTypeMacro(vtkPolyDataNormalsD, vtkPolyDataNormals);

protected:
    vtkPolyDataNormalsD() = default;
    ~vtkPolyDataNormalsD() override = default;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

private:
    bool FastNormals(vtkPolyData* input, vtkPolyData* output);

    vtkPolyDataNormalsD(const vtkPolyDataNormalsD&) = delete;
    void operator=(const vtkPolyDataNormalsD&) = delete;
};

#pragma once
// vtkCleanPolyData that hands an already clean mesh on as it is. A mesh with
// polygons only, no coincident points, no unused points and no polygon that
// repeats a point between neighbouring corners would come out of the merge
// with the same geometry, cells and arrays (only numbered in the order the
// cells first use the points); it is then passed on sharing the input's
// arrays, which saves the merge's time and a second copy of the mesh. Any
// other mesh, or settings other than exact merging, run the full merge.
//
// With KeepTextureSeams on, exact merging joins only points whose texture
// coordinates agree as well: the points a texture seam duplicates stay apart,
// so every corner keeps the texture coordinate its mesh gives it. A mesh
// without texture coordinates merges as ever.
#include <vtkCleanPolyData.h>

class vtkCleanPolyDataD : public vtkCleanPolyData {
public:
    static vtkCleanPolyDataD* New();
    vtkTypeMacro(vtkCleanPolyDataD, vtkCleanPolyData);

    // True when the mesh is clean in the sense above.
    static bool IsAlreadyClean(vtkPolyData* mesh);

    vtkSetMacro(KeepTextureSeams, bool);
    vtkGetMacro(KeepTextureSeams, bool);
    vtkBooleanMacro(KeepTextureSeams, bool);

protected:
    vtkCleanPolyDataD() = default;
    ~vtkCleanPolyDataD() override = default;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

    bool KeepTextureSeams = false;

private:
    // The merge that keeps texture seams; false when the mesh has no usable
    // texture coordinates (the ordinary merge then runs).
    bool MergeKeepingSeams(vtkPolyData* input, vtkPolyData* output);

    vtkCleanPolyDataD(const vtkCleanPolyDataD&) = delete;
    void operator=(const vtkCleanPolyDataD&) = delete;
};

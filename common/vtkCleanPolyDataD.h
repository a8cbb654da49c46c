#pragma once
// vtkCleanPolyData that hands an already clean mesh on as it is. A mesh with
// polygons only, no coincident points, no unused points and no polygon that
// repeats a point between neighbouring corners would come out of the merge
// with the same geometry, cells and arrays (only numbered in the order the
// cells first use the points); it is then passed on sharing the input's
// arrays, which saves the merge's time and a second copy of the mesh. Any
// other mesh, or settings other than exact merging, run the full merge.
#include <vtkCleanPolyData.h>

class vtkCleanPolyDataD : public vtkCleanPolyData {
public:
    static vtkCleanPolyDataD* New();
    vtkTypeMacro(vtkCleanPolyDataD, vtkCleanPolyData);

    // True when the mesh is clean in the sense above.
    static bool IsAlreadyClean(vtkPolyData* mesh);

protected:
    vtkCleanPolyDataD() = default;
    ~vtkCleanPolyDataD() override = default;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

private:
    vtkCleanPolyDataD(const vtkCleanPolyDataD&) = delete;
    void operator=(const vtkCleanPolyDataD&) = delete;
};

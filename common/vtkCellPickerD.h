#pragma once
// Cell picker for props drawn through a vtkMapper: composite cells are tested
// part by part, hits at nearly the same depth are told apart by parametric
// distance, hits outside the pick segment are refused, and the surface normal
// at the picked point is reported.  Other props are picked as vtkCellPicker does.
#include <vtkCellPicker.h>

class vtkCell;
class vtkDataSet;
class vtkGenericCell;
class vtkIdList;

class vtkCellPickerD : public vtkCellPicker {
public:
    static vtkCellPickerD* New();
    vtkTypeMacro(vtkCellPickerD, vtkCellPicker);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // When nothing is picked, the pick normal points from the pick position to
    // the camera (for parallel projection: from the focal point to the camera).
    using vtkCellPicker::Pick;
    int Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer* renderer) override;

protected:
    vtkCellPickerD();
    ~vtkCellPickerD() override;

    void Initialize() override;
    void ResetPickInfo() override;

    double IntersectWithLine(const double p1[3], const double p2[3], double tol,
        vtkAssemblyPath* path, vtkProp3D* prop, vtkAbstractMapper3D* mapper) override;

    // Parametric position along p1->p2 of the best hit among the mapper's cells,
    // or VTK_DOUBLE_MAX when none is hit; records the pick when it is the nearest so far.
    double IntersectActorWithLine(const double p1[3], const double p2[3], double t1, double t2,
        double tol, vtkProp3D* prop, vtkMapper* mapper) override;

private:
    // Loads sub-cell subId of the composite cell whose point ids are in PickPointIds.
    void LoadSubCell(vtkDataSet* data, int cellType, vtkIdType subId);
    static bool SurfaceNormal(vtkDataSet* data, vtkCell* cell, const double* weights, double normal[3]);

    vtkGenericCell* PickCell = nullptr;
    vtkIdList* PickPointIds = nullptr;

    vtkCellPickerD(const vtkCellPickerD&) = delete;
    void operator=(const vtkCellPickerD&) = delete;
};

#pragma once
// Polygonal clip filter (clip values from an implicit function, else from the
// input's active point scalars; optional second output with the clipped-away
// part) with a whole-cell mode: with NoCut on, cells are copied unchanged or
// dropped, and KeepPartial decides about cells that straddle the clip value.
#include <vtkPolyDataAlgorithm.h>

class vtkCell;
class vtkCellArray;
class vtkCellData;
class vtkDataArray;
class vtkImplicitFunction;
class vtkPointData;
class vtkPointLocator;

class vtkClipPolyDataD : public vtkPolyDataAlgorithm {
public:
    static vtkClipPolyDataD* New();
    vtkTypeMacro(vtkClipPolyDataD, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    vtkSetMacro(Value, double);
    vtkGetMacro(Value, double);
    vtkSetMacro(InsideOut, int);
    vtkGetMacro(InsideOut, int);
    vtkBooleanMacro(InsideOut, int);
    vtkSetMacro(NoCut, int);
    vtkGetMacro(NoCut, int);
    vtkBooleanMacro(NoCut, int);
    vtkSetMacro(KeepPartial, int);
    vtkGetMacro(KeepPartial, int);
    vtkBooleanMacro(KeepPartial, int);
    virtual void SetClipFunction(vtkImplicitFunction* function);
    vtkGetObjectMacro(ClipFunction, vtkImplicitFunction);
    vtkSetMacro(GenerateClipScalars, int);
    vtkGetMacro(GenerateClipScalars, int);
    vtkBooleanMacro(GenerateClipScalars, int);
    vtkSetMacro(GenerateClippedOutput, int);
    vtkGetMacro(GenerateClippedOutput, int);
    vtkBooleanMacro(GenerateClippedOutput, int);
    vtkGetObjectMacro(Locator, vtkPointLocator);

    // The data object of output port 1 (the clipped-away part).
    vtkPolyData* GetClippedOutput();

    // Includes the clip function's and the locator's modification times.
    vtkMTimeType GetMTime() override;

    // Whole-cell counterpart of vtkCell::Clip with the same arguments: appends
    // the cell unchanged when it is kept, else nothing.
    void ClipWholeCell(double value, vtkCell* cell, vtkDataArray* cellScalars,
        vtkPointLocator* locator, vtkCellArray* connectivity, vtkPointData* inPD,
        vtkPointData* outPD, vtkCellData* inCD, vtkIdType cellId, vtkCellData* outCD,
        int insideOut);

protected:
    vtkClipPolyDataD();
    ~vtkClipPolyDataD() override;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
        vtkInformationVector* outputVector) override;

private:
    vtkImplicitFunction* ClipFunction = nullptr;
    vtkPointLocator* Locator = nullptr;
    int InsideOut = 0;
    double Value = 0.0;
    int GenerateClipScalars = 0;
    int GenerateClippedOutput = 0;
    int NoCut = 0;
    int KeepPartial = 0;

    vtkClipPolyDataD(const vtkClipPolyDataD&) = delete;
    void operator=(const vtkClipPolyDataD&) = delete;
};

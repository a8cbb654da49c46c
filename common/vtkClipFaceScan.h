#pragma once
// Clips a mesh region by region, each connected region with its own clip
// filter, so that cut points of different regions are never merged.
#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkAppendPolyData;
class vtkImplicitFunction;

class vtkClipFaceScan : public vtkPolyDataAlgorithm {
public:
    static vtkClipFaceScan* New();
    vtkTypeMacro(vtkClipFaceScan, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    virtual vtkImplicitFunction* GetClipFunction();
    // The same pointer again changes nothing; the filter's modification time
    // does not follow changes inside the function object.
    virtual void SetClipFunction(vtkImplicitFunction* function);

protected:
    vtkClipFaceScan() = default;
    ~vtkClipFaceScan() override;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
        vtkInformationVector* outputVector) override;

private:
    vtkImplicitFunction* ClipFunction = nullptr;
    vtkSmartPointer<vtkAppendPolyData> Append;

    vtkClipFaceScan(const vtkClipFaceScan&) = delete;
    void operator=(const vtkClipFaceScan&) = delete;
};

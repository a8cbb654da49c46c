#pragma once
// An ordered chain of poly-data filters run as one filter; filters can be added
// and removed while the set stays connected.  An empty set passes its input through.
#include <vector>

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkPolyDataFilterSet : public vtkPolyDataAlgorithm {
public:
    static vtkPolyDataFilterSet* New();
    vtkTypeMacro(vtkPolyDataFilterSet, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // Appends the filter and connects it to the one before.  Returns 0 and
    // changes nothing for a null filter, the set itself, or a filter already in
    // the chain (its input would have to come from its own output).
    int AddFilter(vtkPolyDataAlgorithm* filter);
    // Out-of-range positions change nothing.
    void RemoveFilterAt(int index);
    // Removes the first occurrence; 1 when found, else 0.
    int RemoveFilter(vtkPolyDataAlgorithm* filter);
    // 1-based position of the filter, 0 when absent.
    int IsFilterPresent(vtkPolyDataAlgorithm* filter);
    unsigned int GetNumberOfFilters();

protected:
    vtkPolyDataFilterSet() = default;
    ~vtkPolyDataFilterSet() override = default;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
        vtkInformationVector* outputVector) override;

private:
    std::vector<vtkSmartPointer<vtkPolyDataAlgorithm>> Filters;

    vtkPolyDataFilterSet(const vtkPolyDataFilterSet&) = delete;
    void operator=(const vtkPolyDataFilterSet&) = delete;
};

// Passes its input through unchanged.
class vtkPolyDataPassThroughFilter : public vtkPolyDataAlgorithm {
public:
    static vtkPolyDataPassThroughFilter* New();
    vtkTypeMacro(vtkPolyDataPassThroughFilter, vtkPolyDataAlgorithm);

protected:
    vtkPolyDataPassThroughFilter() = default;
    ~vtkPolyDataPassThroughFilter() override = default;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
        vtkInformationVector* outputVector) override;

private:
    vtkPolyDataPassThroughFilter(const vtkPolyDataPassThroughFilter&) = delete;
    void operator=(const vtkPolyDataPassThroughFilter&) = delete;
};

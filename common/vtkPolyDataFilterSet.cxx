/*
 * Runs an ordered list of poly-data filters as one algorithm. AddFilter connects each new filter
 * to the previous filter's output, and RemoveFilterAt reconnects the chain around a removed
 * filter. RequestData gives a copy of the input to the first filter, updates every filter in order
 * and copies the last filter's result into the output. A set with no filters passes its input
 * through, using the same helper as vtkPolyDataPassThroughFilter.
 */
#include "vtkPolyDataFilterSet.h"

#include <vtkCellData.h>
#include <vtkDataObject.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

vtkObjectFactoryNewMacro(vtkPolyDataFilterSet);
vtkObjectFactoryNewMacro(vtkPolyDataPassThroughFilter);

namespace {
// Shares the input's topology and attribute arrays with the output instead of copying their
// values.
void PassThrough(vtkPolyData* input, vtkPolyData* output)
{
    output->CopyStructure(input);
    // The input's points object may be older than bounds the output cached in
    // an earlier run, which would then go stale; a fresh points object over
    // the same coordinates makes the output recompute them.
    if (vtkPoints* points = input->GetPoints()) {
        vtkNew<vtkPoints> fresh;
        fresh->SetData(points->GetData());
        output->SetPoints(fresh);
    }
    output->GetPointData()->PassData(input->GetPointData());
    output->GetCellData()->PassData(input->GetCellData());
}

// Returns the poly data of the first information object, or null when the vector, its first entry
// or a poly data object is missing.
vtkPolyData* PortData(vtkInformationVector* vector)
{
    vtkInformation* info = vector ? vector->GetInformationObject(0) : nullptr;
    return info ? vtkPolyData::SafeDownCast(info->Get(vtkDataObject::DATA_OBJECT())) : nullptr;
}
}

int vtkPolyDataFilterSet::AddFilter(vtkPolyDataAlgorithm* filter)
{
    if (!filter || filter == this || IsFilterPresent(filter)) {
        vtkWarningMacro("Filter not added: it is missing, the set itself, or already in the chain");
        return 0;
    }
    // The first filter gets no connection here, because RequestData sets its input on each run.
    if (!Filters.empty()) {
        filter->SetInputConnection(Filters.back()->GetOutputPort());
    }
    Filters.emplace_back(filter);
    this->Modified();
    return 1;
}

void vtkPolyDataFilterSet::RemoveFilterAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= Filters.size()) {
        return;
    }
    Filters.erase(Filters.begin() + index);
    // After the erase, the filter that followed the removed one sits at index and is joined to the
    // filter before it. When the removed filter was first, the new first filter is fed in
    // RequestData; when it was last, nothing follows it.
    if (index > 0 && static_cast<size_t>(index) < Filters.size()) {
        Filters[index]->SetInputConnection(Filters[index - 1]->GetOutputPort());
    }
    this->Modified();
}

int vtkPolyDataFilterSet::RemoveFilter(vtkPolyDataAlgorithm* filter)
{
    // Positions are 1-based, so 0 means absent and a position of 3 is element 2.
    const int position = IsFilterPresent(filter);
    if (position == 0) {
        return 0;
    }
    RemoveFilterAt(position - 1);
    return 1;
}

int vtkPolyDataFilterSet::IsFilterPresent(vtkPolyDataAlgorithm* filter)
{
    for (size_t i = 0; i < Filters.size(); ++i) {
        if (Filters[i] == filter) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

unsigned int vtkPolyDataFilterSet::GetNumberOfFilters()
{
    return static_cast<unsigned int>(Filters.size());
}

int vtkPolyDataFilterSet::RequestData(
    vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
    vtkPolyData* input = PortData(inputVector[0]);
    vtkPolyData* output = PortData(outputVector);
    // A missing input or output ends the request without reporting a failure.
    if (!input || !output) {
        return 1;
    }
    if (Filters.empty()) {
        PassThrough(input, output);
        return 1;
    }
    // The chain reads a shallow copy, so it never holds on to the upstream's object.
    vtkNew<vtkPolyData> chainInput;
    chainInput->ShallowCopy(input);
    Filters.front()->SetInputData(chainInput);
    // Each Update pulls through the connection to the filter before it, so the filters run in
    // chain order.
    for (auto& filter : Filters) {
        filter->Update();
    }
    // The output takes its own copy, so it does not share data with the last filter's output
    // object, which the next run overwrites.
    output->DeepCopy(Filters.back()->GetOutput());
    return 1;
}

void vtkPolyDataFilterSet::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    os << indent << "Number Of Filters: " << Filters.size() << "\n";
    for (size_t i = 0; i < Filters.size(); ++i) {
        os << indent << "Filter #" << (i + 1) << ": \n";
        Filters[i]->PrintSelf(os, indent.GetNextIndent());
    }
}

int vtkPolyDataPassThroughFilter::RequestData(
    vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
    vtkPolyData* input = PortData(inputVector[0]);
    vtkPolyData* output = PortData(outputVector);
    if (input && output) {
        PassThrough(input, output);
    }
    return 1;
}

/*
 * Splits the input into connected regions, clips each one with its own vtkClipPolyDataD using the
 * shared ClipFunction, and appends the clipped pieces into the output. The connectivity filter
 * runs once to label regions, then once per region with only that region specified.
 */
#include "vtkClipFaceScan.h"

#include <vtkAppendPolyData.h>
#include <vtkImplicitFunction.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include "vtkClipPolyDataD.h"

vtkObjectFactoryNewMacro(vtkClipFaceScan);

// Releases the reference held on the clip function.
vtkClipFaceScan::~vtkClipFaceScan()
{
    SetClipFunction(nullptr);
}

vtkImplicitFunction* vtkClipFaceScan::GetClipFunction()
{
    return ClipFunction;
}

// Registers the new function, releases the old one, Modified only on a change.
vtkCxxSetObjectMacro(vtkClipFaceScan, ClipFunction, vtkImplicitFunction);

int vtkClipFaceScan::RequestData(
    vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
    vtkPolyData* input = vtkPolyData::GetData(inputVector[0], 0);
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    if (!input || !output) {
        return 1;
    }

    if (input->GetNumberOfPoints() == 0) {
        output->Initialize();
        return 1;
    }
    // Labels every region and extracts none until regions are specified.
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(input);
    regions->SetExtractionModeToSpecifiedRegions();
    regions->Update();

    // A new append filter on each run drops the previous run's inputs.
    Append = vtkSmartPointer<vtkAppendPolyData>::New();
    const int regionCount = regions->GetNumberOfExtractedRegions();
    for (int i = 0; i < regionCount; ++i) {
        auto clip = vtkSmartPointer<vtkClipPolyDataD>::Take(vtkClipPolyDataD::New());
        // Adding region i and removing it after the clip keeps exactly one region specified on
        // each pass.
        regions->AddSpecifiedRegion(i);
        regions->Update();
        vtkNew<vtkPolyData> region;
        // Deep copy, because the next Update replaces the connectivity output with the next
        // region.
        region->DeepCopy(regions->GetOutput());
        clip->SetInputData(region);
        clip->SetClipFunction(ClipFunction);
        clip->Update();
        Append->AddInputConnection(clip->GetOutputPort());
        regions->DeleteSpecifiedRegion(i);
    }
    // No regions leave an empty output.
    if (regionCount == 0) {
        output->Initialize();
        return 1;
    }
    Append->Update();
    output->ShallowCopy(Append->GetOutput());
    return 1;
}

void vtkClipFaceScan::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
}

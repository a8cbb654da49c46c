/*
 * Clips poly data at Value, using an implicit function's value at each point or else the input's
 * active scalars. The kept part goes to port 0 and, when GenerateClippedOutput is on, the
 * discarded part to port 1. Each cell is cut by its own Clip, or kept or dropped whole when NoCut
 * is on. Both outputs share one point list and one merging locator. Cell data is filled after the
 * loop by CellSources, so rows follow the order verts, lines, polys.
 */
#include "vtkClipPolyDataD.h"

#include <algorithm>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkImplicitFunction.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMergePoints.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

vtkObjectFactoryNewMacro(vtkClipPolyDataD);

namespace {
// Output cells are gathered by kind (verts, lines, polys), and poly data lists
// its cells kind after kind.  Cell-data rows are therefore filled at the end,
// in that order, from the input cell each output cell came from; written at
// each kind's own cell ids they would collide when an input mixes kinds.
class CellSources {
public:
    // Appends inputCellId once per output cell just added to that slot. added is 0 when the cell
    // was dropped, and can be more than 1 when a clip yields several cells.
    void Record(int slot, vtkIdType added, vtkIdType inputCellId)
    {
        bySlot_[slot].insert(bySlot_[slot].end(), static_cast<size_t>(added), inputCellId);
    }

    void CopyRows(vtkCellData* inCD, vtkCellData* outCD) const
    {
        vtkIdType total = 0;
        for (const auto& sources : bySlot_) {
            total += static_cast<vtkIdType>(sources.size());
        }
        // std::max keeps the allocation at one row or more even when no cells were produced.
        outCD->CopyAllocate(inCD, std::max<vtkIdType>(total, 1));
        vtkIdType row = 0;
        for (const auto& sources : bySlot_) {
            for (vtkIdType source : sources) {
                outCD->CopyData(inCD, source, row++);
            }
        }
        outCD->Squeeze();
    }

private:
    // Source cell ids for verts, lines and polys, indexed by cell dimension 0, 1, 2.
    std::vector<vtkIdType> bySlot_[3];
};
}

vtkClipPolyDataD::vtkClipPolyDataD()
{
    // Port 1 carries the clipped-away part and gets its own poly data object up front.
    this->SetNumberOfOutputPorts(2);
    vtkNew<vtkPolyData> clipped;
    this->GetExecutive()->SetOutputData(1, clipped);
}

vtkClipPolyDataD::~vtkClipPolyDataD()
{
    // The locator is created in RequestData when none is set, and released here.
    if (Locator) {
        Locator->Delete();
        Locator = nullptr;
    }
    SetClipFunction(nullptr);
}

// Registers the new function, releases the old one, Modified only on a change.
vtkCxxSetObjectMacro(vtkClipPolyDataD, ClipFunction, vtkImplicitFunction);

vtkPolyData* vtkClipPolyDataD::GetClippedOutput()
{
    return vtkPolyData::SafeDownCast(this->GetExecutive()->GetOutputData(1));
}

// Includes the clip function's and the locator's times, so changes inside either rerun the clip.
vtkMTimeType vtkClipPolyDataD::GetMTime()
{
    vtkMTimeType mtime = this->Superclass::GetMTime();
    if (ClipFunction) {
        mtime = std::max(mtime, ClipFunction->GetMTime());
    }
    if (Locator) {
        mtime = std::max(mtime, Locator->GetMTime());
    }
    return mtime;
}

int vtkClipPolyDataD::RequestData(
    vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
    vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    vtkPolyData* input = vtkPolyData::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
    vtkPolyData* output = vtkPolyData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));
    if (!input || !output) {
        return 1;
    }

    const vtkIdType numPts = input->GetNumberOfPoints();
    const vtkIdType numCells = input->GetNumberOfCells();
    vtkPoints* inPts = input->GetPoints();
    if (numPts < 1 || !inPts) {
        vtkDebugMacro(<< "No data to clip");
        return 1;
    }
    if (!ClipFunction && GenerateClipScalars) {
        vtkErrorMacro(<< "Cannot generate clip scalars if no clip function defined");
        return 1;
    }

    // Clip values: the function's value at each point, else the active scalars.
    vtkSmartPointer<vtkFloatArray> computedScalars;
    vtkSmartPointer<vtkPointData> pointDataCopy;
    vtkPointData* inPD = nullptr;
    vtkDataArray* clipScalars = nullptr;
    // Computed values are stored as floats. With GenerateClipScalars on, they become the active
    // scalars of a shallow copy of the point data, so the outputs interpolate them while the
    // input's point data stays unchanged.
    if (ClipFunction) {
        computedScalars = vtkSmartPointer<vtkFloatArray>::New();
        computedScalars->SetNumberOfComponents(1);
        computedScalars->SetNumberOfTuples(numPts);
        pointDataCopy = vtkSmartPointer<vtkPointData>::New();
        pointDataCopy->ShallowCopy(input->GetPointData());
        inPD = pointDataCopy;
        if (GenerateClipScalars) {
            inPD->SetScalars(computedScalars);
        }
        for (vtkIdType i = 0; i < numPts; ++i) {
            computedScalars->SetValue(i, static_cast<float>(ClipFunction->FunctionValue(inPts->GetPoint(i))));
        }
        clipScalars = computedScalars;
    } else {
        inPD = input->GetPointData();
        clipScalars = inPD->GetScalars();
        if (!clipScalars) {
            vtkErrorMacro(<< "Cannot clip without clip function or input scalars");
            return 1;
        }
    }

    // For example, 10,000 cells give 10000/1024*4096 = 9*4096 = 36,864, while fewer than 1024
    // cells get the floor of 1024.
    const vtkIdType estimatedSize = std::max<vtkIdType>(1024, numCells / 1024 * 4096);
    vtkNew<vtkPoints> newPoints;
    newPoints->Allocate(numPts, numPts / 2);
    vtkSmartPointer<vtkCellArray> connectivity[3];
    for (auto& cells : connectivity) {
        cells = vtkSmartPointer<vtkCellArray>::New();
        cells->AllocateEstimate(estimatedSize, 3);
    }
    if (!Locator) {
        Locator = vtkMergePoints::New(); // released by the destructor
    }
    // Points are merged over the input's bounds; the same locator and points serve both outputs.
    Locator->InitPointInsertion(newPoints, input->GetBounds());

    vtkPointData* outPD = output->GetPointData();
    // Scalars are copied when the input has them or computed ones were made active.
    if (GenerateClipScalars || input->GetPointData()->GetScalars()) {
        outPD->CopyScalarsOn();
    } else {
        outPD->CopyScalarsOff();
    }
    outPD->InterpolateAllocate(inPD, estimatedSize, estimatedSize / 2);
    vtkCellData* inCD = input->GetCellData();
    // The clip calls copy no cell data (see CellSources): they write to an
    // attribute set prepared from an empty one.
    vtkNew<vtkCellData> noArrays;
    vtkNew<vtkCellData> noRows;
    noRows->CopyAllocate(noArrays);
    CellSources mainSources;
    CellSources clippedSources;

    vtkPolyData* clippedOutput = nullptr;
    vtkCellData* clippedCD = nullptr;
    vtkSmartPointer<vtkCellArray> clippedConnectivity[3];
    if (GenerateClippedOutput) {
        vtkInformation* clippedInfo = outputVector->GetInformationObject(1);
        // Takes the clipped output from port 1's information when present, and otherwise straight
        // from the executive.
        clippedOutput = clippedInfo
            ? vtkPolyData::SafeDownCast(clippedInfo->Get(vtkDataObject::DATA_OBJECT()))
            : GetClippedOutput();
        if (clippedOutput) {
            clippedOutput->Initialize();
            clippedCD = clippedOutput->GetCellData();
            for (auto& cells : clippedConnectivity) {
                cells = vtkSmartPointer<vtkCellArray>::New();
                cells->AllocateEstimate(estimatedSize, 3);
            }
        }
    }

    vtkNew<vtkFloatArray> cellScalars;
    cellScalars->Allocate(512, 1000);
    vtkNew<vtkGenericCell> cell;
    // Reports progress about 20 times; for example, 1000 cells give an interval of 1000/20+1 = 51.
    const vtkIdType progressInterval = numCells / 20 + 1;
    bool aborted = false;
    for (vtkIdType cellId = 0; cellId < numCells && !aborted; ++cellId) {
        input->GetCell(cellId, cell);
        vtkIdList* pointIds = cell->GetPointIds();
        const vtkIdType n = pointIds->GetNumberOfIds();
        cellScalars->SetNumberOfTuples(n);
        for (vtkIdType i = 0; i < n; ++i) {
            cellScalars->SetValue(i, static_cast<float>(clipScalars->GetComponent(pointIds->GetId(i), 0)));
        }
        // Clamps the cell dimension to 0..2 to choose the verts, lines or polys array; 3D cells go
        // with polys.
        const int slot = std::min(std::max(cell->GetCellDimension(), 0), 2);

        // Counting cells before and after each clip tells CellSources how many output cells came
        // from this cell.
        vtkIdType before = connectivity[slot]->GetNumberOfCells();
        if (NoCut) {
            ClipWholeCell(Value, cell, cellScalars, Locator, connectivity[slot], inPD, outPD, inCD,
                cellId, noRows, InsideOut);
        } else {
            cell->Clip(Value, cellScalars, Locator, connectivity[slot], inPD, outPD, inCD, cellId,
                noRows, InsideOut);
        }
        mainSources.Record(slot, connectivity[slot]->GetNumberOfCells() - before, cellId);
        if (clippedOutput) {
            before = clippedConnectivity[slot]->GetNumberOfCells();
            if (NoCut) {
                // The clipped output runs the same test with InsideOut flipped, so it receives the
                // other side.
                ClipWholeCell(Value, cell, cellScalars, Locator, clippedConnectivity[slot], inPD,
                    outPD, inCD, cellId, noRows, !InsideOut);
            } else {
                cell->Clip(Value, cellScalars, Locator, clippedConnectivity[slot], inPD, outPD, inCD,
                    cellId, noRows, !InsideOut);
            }
            clippedSources.Record(slot, clippedConnectivity[slot]->GetNumberOfCells() - before, cellId);
        }
        // Abort is checked only at progress steps and stops the loop. The outputs then hold what
        // was clipped so far.
        if (cellId % progressInterval == 0) {
            this->UpdateProgress(static_cast<double>(cellId) / numCells);
            aborted = this->GetAbortExecute() != 0;
        }
    }

    vtkDebugMacro(<< "Created: " << newPoints->GetNumberOfPoints() << " points, "
                  << connectivity[0]->GetNumberOfCells() << " verts, "
                  << connectivity[1]->GetNumberOfCells() << " lines, "
                  << connectivity[2]->GetNumberOfCells() << " polys");
    if (clippedOutput) {
        vtkDebugMacro(<< "Created (clipped output): " << clippedConnectivity[0]->GetNumberOfCells()
                      << " verts, " << clippedConnectivity[1]->GetNumberOfCells() << " lines, "
                      << clippedConnectivity[2]->GetNumberOfCells() << " triangles");
    }

    // Empty cell arrays are not attached.
    if (connectivity[0]->GetNumberOfCells() > 0) {
        output->SetVerts(connectivity[0]);
    }
    if (connectivity[1]->GetNumberOfCells() > 0) {
        output->SetLines(connectivity[1]);
    }
    if (connectivity[2]->GetNumberOfCells() > 0) {
        output->SetPolys(connectivity[2]);
    }
    mainSources.CopyRows(inCD, output->GetCellData());
    if (clippedOutput) {
        clippedSources.CopyRows(inCD, clippedCD);
        // Both outputs share newPoints and outPD's point data, so the clipped output also holds
        // points only the main output uses.
        clippedOutput->SetPoints(newPoints);
        if (clippedConnectivity[0]->GetNumberOfCells() > 0) {
            clippedOutput->SetVerts(clippedConnectivity[0]);
        }
        if (clippedConnectivity[1]->GetNumberOfCells() > 0) {
            clippedOutput->SetLines(clippedConnectivity[1]);
        }
        if (clippedConnectivity[2]->GetNumberOfCells() > 0) {
            clippedOutput->SetPolys(clippedConnectivity[2]);
        }
        clippedOutput->GetPointData()->PassData(outPD);
        clippedOutput->Squeeze();
    }
    output->SetPoints(newPoints);
    // Resets the locator so the next run starts with no inserted points.
    Locator->Initialize();
    output->Squeeze();
    return 1;
}

// Keeps a cell unchanged or drops it, never cutting it. With KeepPartial, a cell stays if any
// point is on the kept side; otherwise every point must be. For example, values 1, 2, -1 at Value
// 0 with InsideOut off keep two points, so the cell stays only with KeepPartial.
void vtkClipPolyDataD::ClipWholeCell(double value, vtkCell* cell, vtkDataArray* cellScalars,
    vtkPointLocator* locator, vtkCellArray* connectivity, vtkPointData* inPD, vtkPointData* outPD,
    vtkCellData* inCD, vtkIdType cellId, vtkCellData* outCD, int insideOut)
{
    const vtkIdType n = cell->GetNumberOfPoints();
    vtkIdType kept = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        const double s = cellScalars->GetComponent(i, 0);
        // Written so that a NaN value is never kept.
        if (insideOut ? (s <= value) : (s > value)) {
            ++kept;
        }
    }
    const bool keep = KeepPartial ? kept > 0 : kept == n;
    if (!keep) {
        return;
    }
    std::vector<vtkIdType> outIds(static_cast<size_t>(n));
    vtkPoints* points = cell->GetPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double x[3];
        points->GetPoint(i, x);
        vtkIdType id = -1;
        // InsertUniquePoint returns true only for a new point, so each shared point's data is
        // copied once.
        if (locator->InsertUniquePoint(x, id)) {
            outPD->CopyData(inPD, cell->GetPointId(i), id);
        }
        outIds[static_cast<size_t>(i)] = id;
    }
    const vtkIdType newCellId = connectivity->InsertNextCell(n, outIds.data());
    // RequestData passes noRows as outCD; the real cell-data rows come from CellSources.
    outCD->CopyData(inCD, cellId, newCellId);
}

void vtkClipPolyDataD::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    if (ClipFunction) {
        os << indent << "Clip Function: " << ClipFunction << "\n";
    } else {
        os << indent << "Clip Function: (none)\n";
    }
    os << indent << "InsideOut: " << (InsideOut ? "On\n" : "Off\n");
    os << indent << "Value: " << Value << "\n";
    if (Locator) {
        os << indent << "Locator: " << Locator << "\n";
    } else {
        os << indent << "Locator: (none)\n";
    }
    os << indent << "Generate Clip Scalars: " << (GenerateClipScalars ? "On\n" : "Off\n");
    os << indent << "Generate Clipped Output: " << (GenerateClippedOutput ? "On\n" : "Off\n");
}

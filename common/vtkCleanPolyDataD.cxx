#include "vtkCleanPolyDataD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "MeshTopology.h"

vtkStandardNewMacro(vtkCleanPolyDataD);

namespace {
template <class Real>
uint64_t Bits(Real v)
{
    if (v == 0)
        v = 0; // -0 and +0 merge
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

// True when no two points have equal coordinates (and all are finite).
template <class Real>
bool PointsAreDistinct(const Real* xyz, vtkIdType count)
{
    std::vector<std::pair<uint64_t, vtkIdType>> keys(static_cast<size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const Real* p = xyz + 3 * i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        uint64_t h = Bits(p[0]) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ Bits(p[1])) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 31) ^ Bits(p[2])) * 0x94D049BB133111EBull;
        keys[static_cast<size_t>(i)] = { h ^ (h >> 32), i };
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size();) {
        size_t end = i + 1;
        while (end < keys.size() && keys[end].first == keys[i].first)
            ++end;
        for (size_t a = i; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                const Real* p = xyz + 3 * keys[a].second;
                const Real* q = xyz + 3 * keys[b].second;
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
                    return false;
            }
        i = end;
    }
    return true;
}
} // namespace

bool vtkCleanPolyDataD::IsAlreadyClean(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfVerts() || mesh->GetNumberOfLines() ||
        mesh->GetNumberOfStrips() || mesh->GetNumberOfPolys() == 0)
        return false;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const MeshCells cells(mesh->GetPolys());
    const vtkIdType* ids = cells.Ids();
    std::vector<char> used(static_cast<size_t>(pointCount), 0);
    for (vtkIdType c = 0; c < cells.Count(); ++c) {
        const vtkIdType begin = cells.Begin(c), size = cells.Size(c);
        if (size < 3)
            return false;
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType id = ids[begin + k];
            if (id < 0 || id >= pointCount || id == ids[begin + (k + 1) % size])
                return false;
            used[static_cast<size_t>(id)] = 1;
        }
    }
    if (std::find(used.begin(), used.end(), 0) != used.end())
        return false;
    vtkDataArray* xyz = mesh->GetPoints()->GetData();
    if (auto* f = vtkFloatArray::FastDownCast(xyz))
        return PointsAreDistinct(f->GetPointer(0), pointCount);
    if (auto* d = vtkDoubleArray::FastDownCast(xyz))
        return PointsAreDistinct(d->GetPointer(0), pointCount);
    return false;
}

int vtkCleanPolyDataD::RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                                   vtkInformationVector* outputVector)
{
    vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    const double tolerance = this->ToleranceIsAbsolute ? this->AbsoluteTolerance : this->Tolerance;
    const bool exactMerge = this->PointMerging && !this->Locator && tolerance == 0.0 &&
                            this->OutputPointsPrecision == vtkAlgorithm::DEFAULT_PRECISION;
    if (input && output && exactMerge && IsAlreadyClean(input)) {
        output->ShallowCopy(input);
        return 1;
    }
    return this->Superclass::RequestData(request, inputVector, outputVector);
}

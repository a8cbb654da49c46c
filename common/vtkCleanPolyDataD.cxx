/*
 * Skips or narrows vtkCleanPolyData's work under exact merging: point merging on, no locator, zero
 * tolerance and default precision. IsAlreadyClean accepts a polygon-only mesh with no short or
 * self-repeating polygon, no bad or unused id and no duplicate coordinates; such a mesh is
 * shallow-copied to the output. Otherwise, with KeepTextureSeams on, MergeKeepingSeams points each
 * cell at the first corner equal in position and texture coordinate, then runs a plain clean with
 * merging off. All other cases run the base filter.
 */
#include "vtkCleanPolyDataD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "MeshTopology.h"

vtkStandardNewMacro(vtkCleanPolyDataD);

namespace {
// Copies the bits of v into a zeroed 64-bit integer, so equal values give equal keys and hashes.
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
    // Each point gets a hash of its three coordinate bit patterns. Sorting brings equal hashes
    // together, and only points within one run of equal hashes are compared coordinate by
    // coordinate, so a hash collision alone never counts as a duplicate.
    std::vector<std::pair<uint64_t, vtkIdType>> keys(static_cast<size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const Real* p = xyz + 3 * i;
        // NaN compares unequal to itself and would slip past the duplicate test, so any non-finite
        // point fails the check.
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

// A point's position and texture coordinate, exactly.
struct Corner {
    // Holds the three coordinates, then the two texture components, each as Bits gives it.
    uint64_t bits[5];
    bool operator==(const Corner& other) const { return std::equal(bits, bits + 5, other.bits); }
};

struct CornerHash {
    size_t operator()(const Corner& c) const
    {
        uint64_t h = 0;
        for (uint64_t b : c.bits)
            h = (h ^ b ^ (h >> 31)) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 32));
    }
};

// For each point, the first point with the same position and texture
// coordinate; a point with a value that is not finite stands for itself.
std::vector<vtkIdType> FirstEqualCorners(vtkPoints* points, vtkDataArray* tcoords)
{
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<vtkIdType> first(static_cast<size_t>(count));
    std::unordered_map<Corner, vtkIdType, CornerHash> seen;
    seen.reserve(static_cast<size_t>(count));
    // emplace keeps the index first stored for a key, so every later equal corner maps to it. For
    // example, if corners 0, 3 and 7 are equal, first[3] = first[7] = 0.
    for (vtkIdType i = 0; i < count; ++i) {
        double v[5];
        points->GetPoint(i, v);
        // Only the first two texture components count; MergeKeepingSeams has already required two
        // components and a tuple per point.
        v[3] = tcoords->GetComponent(i, 0);
        v[4] = tcoords->GetComponent(i, 1);
        first[static_cast<size_t>(i)] = i;
        if (!std::all_of(v, v + 5, [](double x) { return std::isfinite(x); }))
            continue;
        Corner key{};
        for (int k = 0; k < 5; ++k)
            key.bits[k] = Bits(v[k]);
        first[static_cast<size_t>(i)] = seen.emplace(key, i).first->second;
    }
    return first;
}

// The cells with each point id replaced by its first equal corner.
vtkSmartPointer<vtkCellArray> Renumbered(vtkCellArray* cells, const std::vector<vtkIdType>& first)
{
    auto result = vtkSmartPointer<vtkCellArray>::New();
    const MeshCells view(cells);
    // Renumbering changes no cell's size, so the exact cell and id counts of the input are
    // reserved.
    result->AllocateExact(view.Count(), view.IdCount());
    std::vector<vtkIdType> ids;
    for (vtkIdType c = 0; c < view.Count(); ++c) {
        ids.assign(view.Ids() + view.Begin(c), view.Ids() + view.End(c));
        // Ids outside the map are kept as they are.
        for (vtkIdType& id : ids)
            if (id >= 0 && static_cast<size_t>(id) < first.size())
                id = first[static_cast<size_t>(id)];
        result->InsertNextCell(vtkIdType(ids.size()), ids.data());
    }
    return result;
}
} // namespace

bool vtkCleanPolyDataD::IsAlreadyClean(vtkPolyData* mesh)
{
    // Verts, lines or strips, no polygons, or no points rule the shortcut out.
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
            // Fails on an id out of range or on a corner equal to the next, wrapping from last to
            // first. Both (4,5,5) and (4,5,4) fail.
            if (id < 0 || id >= pointCount || id == ids[begin + (k + 1) % size])
                return false;
            used[static_cast<size_t>(id)] = 1;
        }
    }
    // Every point must be used by some polygon.
    if (std::find(used.begin(), used.end(), 0) != used.end())
        return false;
    vtkDataArray* xyz = mesh->GetPoints()->GetData();
    // Points stored as neither float nor double are not inspected and take the full merge.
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
    // The shortcuts apply only to exact merging, since a tolerance, a locator or another output
    // precision could change the result.
    const double tolerance = this->ToleranceIsAbsolute ? this->AbsoluteTolerance : this->Tolerance;
    const bool exactMerge = this->PointMerging && !this->Locator && tolerance == 0.0 &&
                            this->OutputPointsPrecision == vtkAlgorithm::DEFAULT_PRECISION;
    if (input && output && exactMerge && IsAlreadyClean(input)) {
        // The output shares the input's arrays instead of copying them.
        output->ShallowCopy(input);
        return 1;
    }
    // When MergeKeepingSeams returns false, the ordinary merge runs.
    if (input && output && exactMerge && this->KeepTextureSeams && this->MergeKeepingSeams(input, output))
        return 1;
    return this->Superclass::RequestData(request, inputVector, outputVector);
}

bool vtkCleanPolyDataD::MergeKeepingSeams(vtkPolyData* input, vtkPolyData* output)
{
    vtkDataArray* tcoords = input->GetPointData()->GetTCoords();
    if (!input->GetPoints() || !tcoords || tcoords->GetNumberOfComponents() < 2 ||
        tcoords->GetNumberOfTuples() < input->GetNumberOfPoints())
        return false;
    // Cells that name the first of each set of equal corners leave the
    // others unused; the plain clean then drops those and the cells that
    // became degenerate, without merging anything further.
    const std::vector<vtkIdType> first = FirstEqualCorners(input->GetPoints(), tcoords);
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    // joined keeps the input's points and arrays and gets renumbered copies of all four cell
    // arrays.
    joined->ShallowCopy(input);
    joined->SetVerts(Renumbered(input->GetVerts(), first));
    joined->SetLines(Renumbered(input->GetLines(), first));
    joined->SetPolys(Renumbered(input->GetPolys(), first));
    joined->SetStrips(Renumbered(input->GetStrips(), first));

    // The inner clean copies this filter's conversion settings and precision, with merging off so
    // no other points join.
    vtkNew<vtkCleanPolyData> clean;
    clean->PointMergingOff();
    clean->SetConvertLinesToPoints(this->ConvertLinesToPoints);
    clean->SetConvertPolysToLines(this->ConvertPolysToLines);
    clean->SetConvertStripsToPolys(this->ConvertStripsToPolys);
    clean->SetPieceInvariant(this->PieceInvariant);
    clean->SetOutputPointsPrecision(this->OutputPointsPrecision);
    clean->SetInputData(joined);
    clean->Update();
    output->ShallowCopy(clean->GetOutput());
    return true;
}

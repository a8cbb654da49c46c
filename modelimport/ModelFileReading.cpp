/*
 * Turns an STL, PLY or OBJ file into separate mesh objects and says, in a clause after the file's
 * name, why a file gave none. ReadModelFile clears its outputs and calls ReadObjects, which picks
 * a reader by extension and runs it through RunReader. Textured PLY and OBJ meshes are kept whole.
 * Other meshes are merged, or cleaned into triangles, and then split by ExtractConnectedRegions
 * into regions larger than the speck size. For STL, MergeTriangleSoup joins equal points in one
 * hashed pass; it returns null for input it does not handle, and the general clean path then takes
 * over. Every stage reports its own share of the file's progress.
 */
#include "ModelFileReading.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkTriangleFilter.h>

#include "ReadingProgress.h"
#include "common/ModelFolderFile.h"
#include "common/STLFileCheck.h"
#include "common/vtkErrorObserver.h"
#include "common/vtkOBJReaderD.h"
#include "common/vtkPLYReaderD.h"
#include "patientstore/ImportReport.h"
#include "patientstore/ModelNaming.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

namespace {

// What a reader of ours said was wrong with the file at path: its message
// names the file, and what follows the name (after ": " or ", ") is the
// reason ("line 7: a face corner is not a number"). "" when it said nothing
// of the kind.
std::string ReaderReason(const std::string& message, const std::string& path)
{
    // The reason starts only where the file's path appears in the message; an empty path never
    // matches.
    const std::string::size_type at = message.find(path);
    if (path.empty() || at == std::string::npos)
        return std::string();
    std::string rest = message.substr(at + path.size());
    if (rest.compare(0, 2, ": ") != 0 && rest.compare(0, 2, ", ") != 0)
        return std::string();
    rest.erase(0, 2);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
        rest.pop_back();
    return rest;
}

// Runs a reader, its progress shown as 0..1 of progress; null when it
// reported an error or read no cells, and then *problem says why (as a clause
// after the file's name) when it can.
vtkSmartPointer<vtkPolyData> RunReader(vtkPolyDataAlgorithm* reader, zelutil::ProgressCallback* progress,
                                       const std::string& path, const char* format, std::string* problem)
{
    // The observer must be attached before the update so that errors raised while reading are
    // caught.
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(reader);
    UpdateWithProgress(reader, progress);
    // A reported error comes first: even with cells read, the result is null, and *problem is left
    // untouched when no reason could be extracted.
    if (observer->GetError()) {
        const std::string reason = ReaderReason(observer->GetErrorMessage(), path);
        if (problem && !reason.empty())
            *problem = std::string("is not a valid ") + format + " file: " + reason;
        return nullptr;
    }
    vtkPolyData* output = reader->GetOutput();
    if (!output || output->GetNumberOfCells() == 0) {
        if (problem)
            *problem = "holds no faces";
        return nullptr;
    }
    // The copy shares the reader output's arrays, so the mesh remains usable after the reader is
    // released.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->ShallowCopy(output);
    return mesh;
}

// A union-find over point ids with path halving.
vtkIdType FindRoot(std::vector<vtkIdType>& parent, vtkIdType p)
{
    // Path halving: each step points the node at its grandparent, which shortens later searches.
    while (parent[p] != p) {
        parent[p] = parent[parent[p]];
        p = parent[p];
    }
    return p;
}

// Visits the cells of the mesh in cell order (verts, lines, polys, strips):
// visit(cellIndex, count, points).
template <class Visit>
void ForEachCell(vtkPolyData* mesh, Visit visit)
{
    vtkIdType cell = 0;
    // Cell numbering continues across the four arrays, matching vtkPolyData's own cell ids; a
    // missing array adds no cells.
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells)
            continue;
        vtkIdType count = 0;
        const vtkIdType* points = nullptr;
        const vtkIdType n = cells->GetNumberOfCells();
        for (vtkIdType c = 0; c < n; ++c, ++cell) {
            cells->GetCellAtId(c, count, points);
            visit(cell, count, points);
        }
    }
}

// Coordinates compared as the point merging of VTK's readers and clean
// filter compares them: -0 equals 0, and NaN equals nothing.
struct FloatPoint {
    float x[3];
    // Uses float equality, so -0 equals 0 and a NaN coordinate never equals anything, itself
    // included.
    bool operator==(const FloatPoint& o) const { return x[0] == o.x[0] && x[1] == o.x[1] && x[2] == o.x[2]; }
    bool HasNaN() const { return x[0] != x[0] || x[1] != x[1] || x[2] != x[2]; }
    std::uint64_t Hash() const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (float v : x) {
            std::uint32_t bits = 0;
            // Maps -0 to +0 before taking the bits, so points that compare equal also hash equal.
            const float zeroed = v == 0.0f ? 0.0f : v;
            std::memcpy(&bits, &zeroed, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        // The multiply leaves the low bits weak: mix the high ones down.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 33);
    }
};

// Reports a pass over count items as lo..hi of progress, every 64Ki items.
class PassProgress {
public:
    // A count of zero or less is treated as 1, so the division in At never divides by zero.
    PassProgress(zelutil::ProgressCallback* progress, double lo, double hi, vtkIdType count)
        : Progress(progress), Lo(lo), Hi(hi), Count(count > 0 ? count : 1)
    {
    }
    void At(vtkIdType item) const
    {
        // Reports only when the low 16 bits of the item index are zero: items 0, 65536, 131072 and
        // so on.
        if (Progress && (item & 0xFFFF) == 0)
            ReportProgress(Progress, Lo + (Hi - Lo) * static_cast<double>(item) / Count);
    }

private:
    zelutil::ProgressCallback* Progress;
    double Lo, Hi;
    vtkIdType Count;
};

} // namespace

vtkSmartPointer<vtkPolyData> MergeTriangleSoup(vtkPolyData* soup, zelutil::ProgressCallback* progress)
{
    vtkCellArray* polys = soup->GetPolys();
    vtkPoints* inPoints = soup->GetPoints();
    auto* coordinates = inPoints ? vtkFloatArray::SafeDownCast(inPoints->GetData()) : nullptr;
    // Handles only plain triangle soups with float coordinates and no point or cell arrays; for
    // anything else it returns null and the caller uses the general clean path.
    if (!polys || !coordinates || soup->GetNumberOfVerts() || soup->GetNumberOfLines() || soup->GetNumberOfStrips() ||
        soup->GetPointData()->GetNumberOfArrays() || soup->GetCellData()->GetNumberOfArrays())
        return nullptr;
    const float* in = coordinates->GetPointer(0);
    auto pointAt = [in](vtkIdType id) {
        FloatPoint p;
        std::memcpy(p.x, in + 3 * id, sizeof p.x);
        return p;
    };

    const std::size_t soupPoints = static_cast<std::size_t>(soup->GetNumberOfPoints());
    // Keeps every point id below the table's empty marker and within 32 bits.
    if (soupPoints >= 0x7fffffffu)
        return nullptr;
    std::vector<FloatPoint> merged;
    merged.reserve(soupPoints / 4);
    // Open addressing over 32-bit ids keeps the table small enough to stay
    // mostly in cache; it is never more than 80% full.
    std::size_t size = 16;
    // Picks the smallest power of two of at least 1.25 times the soup's point count, so the table
    // is never more than 80% full; for example, 1000 points need at least 1250 slots and get 2048.
    while (size < soupPoints + soupPoints / 4)
        size *= 2;
    constexpr std::uint32_t empty = 0xffffffffu;
    std::vector<std::uint32_t> table(size, empty);
    auto idOf = [&](const FloatPoint& p) -> vtkIdType {
        // Points with a NaN coordinate skip the table and each becomes a new point of its own,
        // since such a point can never compare equal to another.
        if (!p.HasNaN()) {
            // Linear probing: the power-of-two size lets the mask stand in for a modulo.
            for (std::size_t slot = p.Hash() & (size - 1);; slot = (slot + 1) & (size - 1)) {
                const std::uint32_t id = table[slot];
                if (id == empty) {
                    table[slot] = static_cast<std::uint32_t>(merged.size());
                    break;
                }
                // A matching stored point returns its id; otherwise probing continues until an
                // empty slot, which then receives the new point's id.
                if (merged[id] == p)
                    return id;
            }
        }
        merged.push_back(p);
        return static_cast<vtkIdType>(merged.size() - 1);
    };

    std::vector<vtkIdType> connectivity;
    connectivity.reserve(static_cast<std::size_t>(3 * polys->GetNumberOfCells()));
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    const PassProgress pass(progress, 0.0, 1.0, polys->GetNumberOfCells());
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        pass.At(c);
        polys->GetCellAtId(c, count, ids);
        // Any cell that is not a triangle rejects the whole soup, and the caller falls back to the
        // general path.
        if (count != 3)
            return nullptr;
        const FloatPoint a = pointAt(ids[0]), b = pointAt(ids[1]), d = pointAt(ids[2]);
        // Degenerate triangles are compared by coordinates before merging, so their points are
        // only added if another triangle uses them.
        if (a == b || a == d || b == d)
            continue; // collapses to a line or a point: no surface
        connectivity.push_back(idOf(a));
        connectivity.push_back(idOf(b));
        connectivity.push_back(idOf(d));
    }

    auto points = vtkSmartPointer<vtkFloatArray>::New();
    points->SetNumberOfComponents(3);
    points->SetNumberOfTuples(static_cast<vtkIdType>(merged.size()));
    if (!merged.empty())
        std::memcpy(points->GetPointer(0), merged.data(), merged.size() * sizeof(FloatPoint));
    auto connectivityArray = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivityArray->SetNumberOfValues(static_cast<vtkIdType>(connectivity.size()));
    std::copy(connectivity.begin(), connectivity.end(), connectivityArray->GetPointer(0));
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    // One offset more than there are triangles, each 3·i: two triangles give 0, 3, 6.
    offsets->SetNumberOfValues(static_cast<vtkIdType>(connectivity.size() / 3 + 1));
    vtkIdType* offset = offsets->GetPointer(0);
    for (vtkIdType i = 0; i < offsets->GetNumberOfValues(); ++i)
        offset[i] = 3 * i;
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivityArray);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto meshPoints = vtkSmartPointer<vtkPoints>::New();
    meshPoints->SetData(points);
    mesh->SetPoints(meshPoints);
    mesh->SetPolys(cells);
    return mesh;
}

std::vector<vtkSmartPointer<vtkPolyData>> ExtractConnectedRegions(vtkPolyData* mesh, vtkIdType minimumCells,
                                                                   zelutil::ProgressCallback* progress)
{
    std::vector<vtkSmartPointer<vtkPolyData>> regions;
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return regions;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const vtkIdType cellCount = mesh->GetNumberOfCells();

    // Label every region at once: cells sharing a point join one set.
    std::vector<vtkIdType> parent(static_cast<std::size_t>(pointCount));
    // Every point starts as its own root.
    std::iota(parent.begin(), parent.end(), vtkIdType(0));
    const PassProgress labelling(progress, 0.0, 0.3, cellCount);
    ForEachCell(mesh, [&](vtkIdType cell, vtkIdType count, const vtkIdType* points) {
        labelling.At(cell);
        if (count == 0)
            return;
        // All points of a cell are joined under the root of its first point.
        const vtkIdType first = FindRoot(parent, points[0]);
        for (vtkIdType i = 1; i < count; ++i) {
            const vtkIdType root = FindRoot(parent, points[i]);
            if (root != first)
                parent[root] = first;
        }
    });

    // Regions numbered by their first cell, as a cell-by-cell seed search does.
    std::vector<vtkIdType> regionOfRoot(static_cast<std::size_t>(pointCount), -1);
    std::vector<vtkIdType> regionOfCell(static_cast<std::size_t>(cellCount), -1);
    std::vector<vtkIdType> cellsInRegion;
    const PassProgress numbering(progress, 0.3, 0.5, cellCount);
    ForEachCell(mesh, [&](vtkIdType cell, vtkIdType count, const vtkIdType* points) {
        numbering.At(cell);
        // Empty cells get no region and stay at -1, so the gathering pass drops them.
        if (count == 0)
            return;
        vtkIdType& region = regionOfRoot[FindRoot(parent, points[0])];
        if (region < 0) {
            region = static_cast<vtkIdType>(cellsInRegion.size());
            cellsInRegion.push_back(0);
        }
        regionOfCell[cell] = region;
        ++cellsInRegion[region];
    });

    // Gather the cells of the kept regions in one pass.
    const vtkIdType regionCount = static_cast<vtkIdType>(cellsInRegion.size());
    std::vector<vtkIdType> slot(static_cast<std::size_t>(regionCount), -1);
    std::size_t kept = 0;
    // Keeps regions with at least minimumCells cells, in numbering order; callers pass
    // MaximumSpeckCells + 1, which keeps regions of 51 or more cells.
    for (vtkIdType r = 0; r < regionCount; ++r)
        if (cellsInRegion[r] >= minimumCells)
            slot[r] = static_cast<vtkIdType>(kept++);
    if (kept == 0)
        return regions;

    // Each region's point numbering and cells, by kind (verts, lines, polys,
    // strips); a point belongs to one region only.
    struct RegionCells {
        std::vector<vtkIdType> sourcePoints;
        std::vector<vtkIdType> sourceCells;
        std::vector<vtkIdType> offsets[4];
        std::vector<vtkIdType> connectivity[4];
    };
    std::vector<RegionCells> built(kept);
    // Source cell ids are kept only when there is cell data to copy.
    const bool keepCellIds = mesh->GetCellData()->GetNumberOfArrays() > 0;
    for (vtkIdType r = 0; r < regionCount; ++r) {
        if (slot[r] < 0)
            continue;
        RegionCells& region = built[static_cast<std::size_t>(slot[r])];
        if (keepCellIds)
            region.sourceCells.reserve(static_cast<std::size_t>(cellsInRegion[r]));
        region.offsets[2].reserve(static_cast<std::size_t>(cellsInRegion[r] + 1));
        region.connectivity[2].reserve(static_cast<std::size_t>(3 * cellsInRegion[r]));
    }
    // A single map for all regions is enough because union-find puts each point in exactly one
    // region.
    std::vector<vtkIdType> localPoint(static_cast<std::size_t>(pointCount), -1);
    // Cumulative cell counts of verts, lines and polys; they turn a global cell index back into
    // its kind, following ForEachCell's order.
    const vtkIdType kindEnds[3] = {mesh->GetNumberOfVerts(), mesh->GetNumberOfVerts() + mesh->GetNumberOfLines(),
                                   mesh->GetNumberOfVerts() + mesh->GetNumberOfLines() + mesh->GetNumberOfPolys()};
    const PassProgress gathering(progress, 0.5, 0.8, cellCount);
    ForEachCell(mesh, [&](vtkIdType cell, vtkIdType count, const vtkIdType* points) {
        gathering.At(cell);
        const vtkIdType region = regionOfCell[cell];
        if (region < 0 || slot[region] < 0)
            return;
        RegionCells& r = built[static_cast<std::size_t>(slot[region])];
        if (keepCellIds)
            r.sourceCells.push_back(cell);
        const int kind = cell < kindEnds[0] ? 0 : cell < kindEnds[1] ? 1 : cell < kindEnds[2] ? 2 : 3;
        std::vector<vtkIdType>& connectivity = r.connectivity[kind];
        std::vector<vtkIdType>& offsets = r.offsets[kind];
        // A kind's offset array starts with 0 only once that kind has its first cell; kinds
        // without cells stay empty and get no cell array.
        if (offsets.empty())
            offsets.push_back(0);
        for (vtkIdType i = 0; i < count; ++i) {
            vtkIdType& mapped = localPoint[points[i]];
            if (mapped < 0) {
                mapped = static_cast<vtkIdType>(r.sourcePoints.size());
                r.sourcePoints.push_back(points[i]);
            }
            connectivity.push_back(mapped);
        }
        offsets.push_back(static_cast<vtkIdType>(connectivity.size()));
    });

    auto idList = [](const std::vector<vtkIdType>& ids) {
        auto list = vtkSmartPointer<vtkIdList>::New();
        list->SetNumberOfIds(static_cast<vtkIdType>(ids.size()));
        std::copy(ids.begin(), ids.end(), list->begin());
        return list;
    };
    auto counting = [](vtkIdType n) {
        auto list = vtkSmartPointer<vtkIdList>::New();
        list->SetNumberOfIds(n);
        std::iota(list->begin(), list->end(), vtkIdType(0));
        return list;
    };
    auto idArray = [](const std::vector<vtkIdType>& values) {
        auto array = vtkSmartPointer<vtkIdTypeArray>::New();
        array->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
        std::copy(values.begin(), values.end(), array->GetPointer(0));
        return array;
    };

    vtkPointData* inPoints = mesh->GetPointData();
    vtkCellData* inCells = mesh->GetCellData();
    std::size_t made = 0;
    for (RegionCells& r : built) {
        // The last 20% of the progress is shared equally among the regions being built.
        ReportProgress(progress, 0.8 + 0.2 * static_cast<double>(made++) / built.size());
        auto region = vtkSmartPointer<vtkPolyData>::New();
        const vtkIdType n = static_cast<vtkIdType>(r.sourcePoints.size());
        const vtkSmartPointer<vtkIdList> pointIds = idList(r.sourcePoints);
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(mesh->GetPoints()->GetDataType());
        points->SetNumberOfPoints(n);
        // Copies the region's points from the source in local-id order, keeping the source's
        // coordinate type.
        mesh->GetPoints()->GetData()->GetTuples(pointIds, points->GetData());
        region->SetPoints(points);
        for (int kind = 0; kind < 4; ++kind) {
            if (r.offsets[kind].empty())
                continue;
            auto cells = vtkSmartPointer<vtkCellArray>::New();
            cells->SetData(idArray(r.offsets[kind]), idArray(r.connectivity[kind]));
            if (kind == 0)
                region->SetVerts(cells);
            else if (kind == 1)
                region->SetLines(cells);
            else if (kind == 2)
                region->SetPolys(cells);
            else
                region->SetStrips(cells);
        }
        if (inPoints->GetNumberOfArrays() > 0) {
            region->GetPointData()->CopyAllocate(inPoints, n);
            // Local point i receives the data of source point sourcePoints[i].
            region->GetPointData()->CopyData(inPoints, pointIds, counting(n));
        }
        if (keepCellIds) {
            const vtkIdType m = static_cast<vtkIdType>(r.sourceCells.size());
            region->GetCellData()->CopyAllocate(inCells, m);
            region->GetCellData()->CopyData(inCells, idList(r.sourceCells), counting(m));
        }
        regions.push_back(region);
    }
    return regions;
}

vtkSmartPointer<vtkPolyData> CleanSurfaceTriangles(vtkPolyData* mesh, zelutil::ProgressCallback* progress)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    // Cleaning takes 80% of this stage's progress and triangulation the rest.
    UpdateWithProgress(clean, RangedProgress(progress, 0.0, 0.8).get());
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    // Vertices and lines are dropped, so only polygons and strips remain, as triangles.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    UpdateWithProgress(triangles, RangedProgress(progress, 0.8, 1.0).get());
    // The returned pointer keeps the output alive after the filters are released.
    vtkSmartPointer<vtkPolyData> result = triangles->GetOutput();
    return result;
}

const char* const NoObjectProblem = "has no connected part of more than 50 triangles";
// Ties the message's "50" to the speck size the splitting uses.
static_assert(MaximumSpeckCells == 50, "NoObjectProblem names the speck size");

namespace {
// The stages of reading one file, as shares of its progress.
constexpr double kRead = 0.5;   // the reader
// For one file, progress runs 0 to 0.5 for reading, 0.5 to 0.7 for merging or cleaning, and 0.7 to
// 1 for splitting.
constexpr double kMerged = 0.7; // points merged (STL) or cleaned into triangles
} // namespace

std::vector<vtkSmartPointer<vtkPolyData>> SplitIntoObjects(vtkPolyData* mesh)
{
    // Runs without progress reporting; only regions of more than MaximumSpeckCells cells are
    // returned.
    return ExtractConnectedRegions(CleanSurfaceTriangles(mesh), MaximumSpeckCells + 1);
}

namespace {

// ReadModelFile's reading; returns why the file gave no object ("" when it gave some).
std::string ReadObjects(const std::string& path, std::vector<vtkSmartPointer<vtkPolyData>>& objects,
                        std::vector<std::string>& texturePaths, zelutil::ProgressCallback* progress)
{
    const std::string extension = platform::UpperCase(LastExtension(path));
    int format = -1;
    // The extension is compared in upper case on both sides; index 0 is read as STL, 1 as PLY and
    // any other as OBJ.
    for (int i = 0; i < ImportFormatCount && format < 0; ++i)
        if (extension == "." + platform::UpperCase(ImportFormatExtensions[i]))
            format = i;
    if (format < 0)
        return "is not an STL, PLY or OBJ file";
    if (!platform::IsRegularFile(path))
        return "is not a regular file";
    std::error_code error;
    // A size error does not count as empty; the reader then meets the file itself.
    if (std::filesystem::file_size(path, error) == 0 && !error)
        return "is empty";
    const auto reading = RangedProgress(progress, 0.0, kRead);

    std::string why; // the reader's reason for refusing the file
    vtkSmartPointer<vtkPolyData> mesh;
    if (format == 0) {
        // VTK's STL reader would read half of a damaged file without a word.
        std::string damage;
        if (!CheckSTLFile(path, &damage)) {
            // The check names the file first: "The STL file <path> is empty".
            const std::string named = "The STL file " + path + " ";
            // Example: "The STL file /m/a.stl is empty" becomes "is empty"; a message that does
            // not start that way is returned whole.
            return damage.compare(0, named.size(), named) == 0 ? damage.substr(named.size()) : damage;
        }
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(path.c_str());
        // Merged here in one hashed pass: the same points, in the same
        // order, as the reader's own merging followed by the clean filter.
        reader->MergingOff();
        const vtkSmartPointer<vtkPolyData> soup = RunReader(reader, reading.get(), path, "STL", &why);
        if (!soup)
            return why;
        if (const vtkSmartPointer<vtkPolyData> merged =
                MergeTriangleSoup(soup, RangedProgress(progress, kRead, kMerged).get())) {
            objects = ExtractConnectedRegions(merged, MaximumSpeckCells + 1,
                                              RangedProgress(progress, kMerged, 1.0).get());
            // The STL path returns here when merging succeeded; if merging returned null, the raw
            // soup goes through cleaning below.
            return objects.empty() ? NoObjectProblem : std::string();
        }
        mesh = soup;
    } else if (format == 1) {
        auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
        reader->SetFileName(path.c_str());
        mesh = RunReader(reader, reading.get(), path, "PLY", &why);
        if (!mesh)
            return why;
        // A JPEG named after the whole file name, such as "a.ply.jpg", wins over the texture named
        // inside the file.
        std::string texture = path + ".jpg";
        if (!platform::IsRegularFile(texture)) {
            const char* name = reader->GetTextureFileName();
            texture = name && *name ? ResolveFileInModelFolder(ModelFolderOf(path), name) : std::string();
        }
        // A textured PLY is kept as one object, unsplit; without a texture it falls through to
        // cleaning and splitting.
        if (!texture.empty() && platform::IsRegularFile(texture)) {
            texturePaths.push_back(texture);
            objects.push_back(mesh);
            return std::string();
        }
    } else {
        auto reader = vtkSmartPointer<vtkOBJReaderD>::New();
        reader->SetFileName(path.c_str());
        mesh = RunReader(reader, reading.get(), path, "OBJ", &why);
        if (!mesh)
            return why;
        const int labels = reader->GetNumberOfTextures();
        if (labels > 0) {
            // A texture that is not inside the model's folder counts as missing.
            for (int label = 0; label < labels; ++label) {
                const char* found = reader->GetTextureFilePath(label);
                // Each texture label gets one path, and an empty string where none was found, so
                // label numbers and indices stay aligned.
                texturePaths.push_back(found ? found : "");
            }
            objects.push_back(mesh);
            return std::string();
        }
    }
    // Reached by untextured PLY and OBJ meshes and by STL soups that MergeTriangleSoup declined.
    const vtkSmartPointer<vtkPolyData> triangles =
        CleanSurfaceTriangles(mesh, RangedProgress(progress, kRead, kMerged).get());
    objects = ExtractConnectedRegions(triangles, MaximumSpeckCells + 1, RangedProgress(progress, kMerged, 1.0).get());
    return objects.empty() ? NoObjectProblem : std::string();
}

} // namespace

void ReadModelFile(const std::string& path, std::vector<vtkSmartPointer<vtkPolyData>>& objects,
                   std::vector<std::string>& texturePaths, zelutil::ProgressCallback* fileProgress,
                   std::string* problem)
{
    // Wrapped only when a callback is given; otherwise the stages report nothing.
    ForwardOnlyProgress forwardOnly(fileProgress);
    // Both outputs start empty, so results from an earlier file never carry over.
    objects.clear();
    texturePaths.clear();
    const std::string why = ReadObjects(path, objects, texturePaths, fileProgress ? &forwardOnly : nullptr);
    // A file that gave any object always reports an empty problem.
    if (problem)
        *problem = objects.empty() ? why : std::string();
}

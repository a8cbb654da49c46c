#include "ModelFileReading.h"

#include <numeric>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkTriangleFilter.h>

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

// Runs a reader; null when it reported an error or read no cells.
vtkSmartPointer<vtkPolyData> RunReader(vtkPolyDataAlgorithm* reader)
{
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(reader);
    reader->Update();
    if (observer->GetError())
        return nullptr;
    vtkPolyData* output = reader->GetOutput();
    if (!output || output->GetNumberOfCells() == 0)
        return nullptr;
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->ShallowCopy(output);
    return mesh;
}

// A union-find over point ids with path halving.
vtkIdType FindRoot(std::vector<vtkIdType>& parent, vtkIdType p)
{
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

} // namespace

std::vector<vtkSmartPointer<vtkPolyData>> ExtractConnectedRegions(vtkPolyData* mesh, vtkIdType minimumCells)
{
    std::vector<vtkSmartPointer<vtkPolyData>> regions;
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return regions;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const vtkIdType cellCount = mesh->GetNumberOfCells();

    // Label every region at once: cells sharing a point join one set.
    std::vector<vtkIdType> parent(static_cast<std::size_t>(pointCount));
    std::iota(parent.begin(), parent.end(), vtkIdType(0));
    ForEachCell(mesh, [&](vtkIdType, vtkIdType count, const vtkIdType* points) {
        if (count == 0)
            return;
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
    ForEachCell(mesh, [&](vtkIdType cell, vtkIdType count, const vtkIdType* points) {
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
    std::vector<vtkSmartPointer<vtkIdList>> cellIds;
    for (vtkIdType r = 0; r < regionCount; ++r) {
        if (cellsInRegion[r] < minimumCells)
            continue;
        slot[r] = static_cast<vtkIdType>(cellIds.size());
        auto ids = vtkSmartPointer<vtkIdList>::New();
        ids->Allocate(cellsInRegion[r]);
        cellIds.push_back(ids);
    }
    if (cellIds.empty())
        return regions;

    // Each region's point numbering and cells; a point belongs to one region only.
    std::vector<vtkIdType> localPoint(static_cast<std::size_t>(pointCount), -1);
    std::vector<vtkSmartPointer<vtkIdList>> pointIds(cellIds.size());
    std::vector<vtkSmartPointer<vtkCellArray>> verts(cellIds.size()), lines(cellIds.size()), polys(cellIds.size()),
        strips(cellIds.size());
    for (std::size_t i = 0; i < cellIds.size(); ++i) {
        pointIds[i] = vtkSmartPointer<vtkIdList>::New();
        verts[i] = vtkSmartPointer<vtkCellArray>::New();
        lines[i] = vtkSmartPointer<vtkCellArray>::New();
        polys[i] = vtkSmartPointer<vtkCellArray>::New();
        strips[i] = vtkSmartPointer<vtkCellArray>::New();
    }
    const vtkIdType vertCount = mesh->GetNumberOfVerts();
    const vtkIdType lineCount = mesh->GetNumberOfLines();
    const vtkIdType polyCount = mesh->GetNumberOfPolys();
    std::vector<vtkIdType> local;
    ForEachCell(mesh, [&](vtkIdType cell, vtkIdType count, const vtkIdType* points) {
        const vtkIdType region = regionOfCell[cell];
        if (region < 0 || slot[region] < 0)
            return;
        const std::size_t s = static_cast<std::size_t>(slot[region]);
        cellIds[s]->InsertNextId(cell);
        local.resize(static_cast<std::size_t>(count));
        for (vtkIdType i = 0; i < count; ++i) {
            vtkIdType& mapped = localPoint[points[i]];
            if (mapped < 0)
                mapped = pointIds[s]->InsertNextId(points[i]);
            local[i] = mapped;
        }
        vtkCellArray* target = cell < vertCount                          ? verts[s]
                               : cell < vertCount + lineCount            ? lines[s]
                               : cell < vertCount + lineCount + polyCount ? polys[s]
                                                                          : strips[s];
        target->InsertNextCell(count, local.data());
    });

    vtkPointData* inPoints = mesh->GetPointData();
    vtkCellData* inCells = mesh->GetCellData();
    for (std::size_t i = 0; i < cellIds.size(); ++i) {
        auto region = vtkSmartPointer<vtkPolyData>::New();
        const vtkIdType n = pointIds[i]->GetNumberOfIds();
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(mesh->GetPoints()->GetDataType());
        points->SetNumberOfPoints(n);
        mesh->GetPoints()->GetData()->GetTuples(pointIds[i], points->GetData());
        region->SetPoints(points);
        if (verts[i]->GetNumberOfCells())
            region->SetVerts(verts[i]);
        if (lines[i]->GetNumberOfCells())
            region->SetLines(lines[i]);
        if (polys[i]->GetNumberOfCells())
            region->SetPolys(polys[i]);
        if (strips[i]->GetNumberOfCells())
            region->SetStrips(strips[i]);

        auto to = vtkSmartPointer<vtkIdList>::New();
        to->SetNumberOfIds(n);
        std::iota(to->begin(), to->end(), vtkIdType(0));
        region->GetPointData()->CopyAllocate(inPoints, n);
        region->GetPointData()->CopyData(inPoints, pointIds[i], to);
        const vtkIdType m = cellIds[i]->GetNumberOfIds();
        auto toCells = vtkSmartPointer<vtkIdList>::New();
        toCells->SetNumberOfIds(m);
        std::iota(toCells->begin(), toCells->end(), vtkIdType(0));
        region->GetCellData()->CopyAllocate(inCells, m);
        region->GetCellData()->CopyData(inCells, cellIds[i], toCells);
        regions.push_back(region);
    }
    return regions;
}

std::vector<vtkSmartPointer<vtkPolyData>> SplitIntoObjects(vtkPolyData* mesh)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return ExtractConnectedRegions(triangles->GetOutput(), MaximumSpeckCells + 1);
}

void ReadModelFile(const std::string& path, std::vector<vtkSmartPointer<vtkPolyData>>& objects,
                   std::vector<std::string>& texturePaths)
{
    objects.clear();
    texturePaths.clear();
    const std::string extension = platform::UpperCase(LastExtension(path));
    int format = -1;
    for (int i = 0; i < ImportFormatCount && format < 0; ++i)
        if (extension == "." + platform::UpperCase(ImportFormatExtensions[i]))
            format = i;
    if (format < 0 || !platform::IsRegularFile(path))
        return;

    vtkSmartPointer<vtkPolyData> mesh;
    if (format == 0) {
        // VTK's STL reader would read half of a damaged file without a word.
        if (!CheckSTLFile(path, nullptr))
            return;
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(path.c_str());
        reader->MergingOn();
        mesh = RunReader(reader);
    } else if (format == 1) {
        auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
        reader->SetFileName(path.c_str());
        mesh = RunReader(reader);
        if (!mesh)
            return;
        std::string texture = path + ".jpg";
        if (!platform::IsRegularFile(texture)) {
            const char* name = reader->GetTextureFileName();
            texture = name && *name ? ResolveFileInModelFolder(ModelFolderOf(path), name) : std::string();
        }
        if (!texture.empty() && platform::IsRegularFile(texture)) {
            texturePaths.push_back(texture);
            objects.push_back(mesh);
            return;
        }
    } else {
        auto reader = vtkSmartPointer<vtkOBJReaderD>::New();
        reader->SetFileName(path.c_str());
        mesh = RunReader(reader);
        if (!mesh)
            return;
        const int labels = reader->GetNumberOfTextures();
        if (labels > 0) {
            // A texture that is not inside the model's folder counts as missing.
            for (int label = 0; label < labels; ++label) {
                const char* found = reader->GetTextureFilePath(label);
                texturePaths.push_back(found ? found : "");
            }
            objects.push_back(mesh);
            return;
        }
    }
    if (mesh)
        objects = SplitIntoObjects(mesh);
}

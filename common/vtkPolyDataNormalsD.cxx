/*
 * Computes point normals directly for plain triangle meshes and hands every other case to the
 * inherited vtkPolyDataNormals. RequestData first calls FastNormals, which checks the settings and
 * the mesh, computes cell normals in parallel, and then checks the edges at each point. With
 * splitting on, it also groups the cells around each point into regions by feature angle. It then
 * writes one normal per region, giving every region after the first its own copy of the point.
 * Every check that fails returns false before the output is touched, and the full filter then runs
 * instead.
 */
#include "vtkPolyDataNormalsD.h"

#include <atomic>
#include <cmath>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkSMPTools.h>

#include "MeshTopology.h"

vtkStandardNewMacro(vtkPolyDataNormalsD);

namespace {
// Dot products this close to the feature angle's cosine are left to the full
// filter, so that rounding never decides a split differently.
constexpr double kAngleMargin = 1e-6;
} // namespace

int vtkPolyDataNormalsD::RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                                     vtkInformationVector* outputVector)
{
    vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    // A false result leaves the output untouched, so the inherited filter can start from scratch.
    if (input && output && FastNormals(input, output))
        return 1;
    return this->Superclass::RequestData(request, inputVector, outputVector);
}

bool vtkPolyDataNormalsD::FastNormals(vtkPolyData* input, vtkPolyData* output)
{
    // Only plain point normals at the default point precision take the fast path; cell normals,
    // orientation, flipping or another precision go to the full filter.
    if (!this->ComputePointNormals || this->ComputeCellNormals || this->AutoOrientNormals || this->FlipNormals ||
        this->OutputPointsPrecision != vtkAlgorithm::DEFAULT_PRECISION)
        return false;
    vtkPoints* points = input->GetPoints();
    vtkPointData* pointData = input->GetPointData();
    if (!points || input->GetNumberOfVerts() || input->GetNumberOfLines() || input->GetNumberOfStrips() ||
        input->GetNumberOfPolys() == 0)
        return false;
    // Normals read with the mesh are replaced, as the full filter replaces them.
    vtkDataArray* oldNormals = pointData->GetNormals();
    vtkAbstractArray* named = pointData->GetAbstractArray("Normals");
    // Another array already named "Normals" that is not the normals attribute sends the mesh to
    // the full filter.
    if (named && named != oldNormals)
        return false;
    const vtkIdType pointCount = input->GetNumberOfPoints();
    const MeshCells cells(input->GetPolys());
    const vtkIdType cellCount = cells.Count();
    const vtkIdType* ids = cells.Ids();
    // Each cell must be a triangle with three distinct point ids, all in range.
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if (cells.Size(c) != 3)
            return false;
        const vtkIdType* t = ids + cells.Begin(c);
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return false;
        for (int k = 0; k < 3; ++k)
            if (t[k] < 0 || t[k] >= pointCount)
                return false;
    }
    // For each point p, the cells around it are links.Cells[Offsets[p]] up to
    // links.Cells[Offsets[p + 1]].
    const PointCells links = LinkPointsToCells(cells, pointCount);
    for (vtkIdType p = 0; p < pointCount; ++p)
        if (links.Offsets[p] == links.Offsets[p + 1])
            return false; // an unused point

    // Cell normals, kept in single precision as the full filter keeps them.
    std::vector<float> cellNormals(static_cast<size_t>(3 * cellCount));
    // Each cell writes only its own three floats, so the parallel ranges never overlap.
    vtkSMPTools::For(0, cellCount, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType c = first; c < last; ++c) {
            double n[3];
            vtkPolygon::ComputeNormal(points, 3, ids + cells.Begin(c), n);
            for (int i = 0; i < 3; ++i)
                cellNormals[static_cast<size_t>(3 * c + i)] = static_cast<float>(n[i]);
        }
    });

    // Every edge has at most one other cell, and consistent ordering means that
    // cell runs the edge the other way (else the full filter reorders cells).
    const bool consistency = this->Consistency != 0;
    const bool splitting = this->Splitting != 0;
    const double cosAngle = std::cos(vtkMath::RadiansFromDegrees(this->FeatureAngle));
    // Gives the position (0, 1 or 2) of point in cell, or -1 when the cell does not use it.
    auto corner = [&](vtkIdType cell, vtkIdType point) -> int {
        const vtkIdType* t = ids + cells.Begin(cell);
        return t[0] == point ? 0 : t[1] == point ? 1 : t[2] == point ? 2 : -1;
    };
    // Splitting: the cells around a point fall into regions, cells joined
    // across an edge at the point when their normals are within the feature
    // angle; regions are numbered in the order of their first cell, and every
    // region but the first gets a copy of the point.
    std::vector<int> regionOf(links.Cells.size(), 0);
    std::vector<vtkIdType> regionCount(static_cast<size_t>(pointCount), 1);
    std::atomic<bool> fast { true };
    // Each thread handles its own range of points. A thread that finds a case for the full filter
    // clears fast, and every thread stops at its next point.
    vtkSMPTools::For(0, pointCount, [&](vtkIdType first, vtkIdType last) {
        std::vector<vtkIdType> wave;
        for (vtkIdType p = first; p < last && fast.load(std::memory_order_relaxed); ++p) {
            const vtkIdType* around = links.Cells.data() + links.Offsets[p];
            const vtkIdType count = links.Offsets[p + 1] - links.Offsets[p];
            for (vtkIdType a = 0; a < count; ++a) {
                const vtkIdType cell = around[a];
                // Looks at the edge from p to the point after p in this cell. Checking this edge
                // at every point covers every edge of the mesh once per cell that uses it.
                const vtkIdType next = ids[cells.Begin(cell) + (corner(cell, p) + 1) % 3];
                int shared = 0;
                for (vtkIdType b = 0; b < count; ++b) {
                    // Any other cell around p that also holds next shares the edge p to next.
                    const int at = around[b] == cell ? -1 : corner(around[b], next);
                    if (at < 0)
                        continue;
                    ++shared;
                    // With consistency on, the neighbour must hold p right after next. For
                    // example, cell (p, a, b) and neighbour (a, p, c) pass, but neighbour (p, a,
                    // c) runs the edge the same way and forces shared to 2.
                    if (consistency && ids[cells.Begin(around[b]) + (at + 1) % 3] != p)
                        shared = 2;
                }
                // Two or more cells on one edge, or a neighbour that runs the edge the same way,
                // is left to the full filter.
                if (shared > 1) {
                    fast = false;
                    return;
                }
            }
            if (!splitting)
                continue;
            // Each point writes only its own slice of regionOf, so points in different threads
            // never write the same entries.
            int* region = regionOf.data() + links.Offsets[p];
            for (vtkIdType a = 0; a < count; ++a)
                region[a] = -1;
            int regions = 0;
            // A breadth-first search from each unassigned cell collects every cell around p that
            // can be reached through neighbours within the feature angle.
            for (vtkIdType seed = 0; seed < count; ++seed) {
                if (region[seed] >= 0)
                    continue;
                region[seed] = regions;
                wave.assign(1, seed);
                for (size_t i = 0; i < wave.size(); ++i) {
                    const vtkIdType cell = around[wave[i]];
                    const vtkIdType* t = ids + cells.Begin(cell);
                    const float* n = &cellNormals[static_cast<size_t>(3 * cell)];
                    for (vtkIdType b = 0; b < count; ++b) {
                        if (region[b] >= 0)
                            continue;
                        const vtkIdType other = around[b];
                        bool neighbour = false;
                        // Two cells around p are neighbours when they share a point other than p,
                        // that is, an edge at p.
                        for (int k = 0; k < 3 && !neighbour; ++k)
                            neighbour = t[k] != p && corner(other, t[k]) >= 0;
                        if (!neighbour)
                            continue;
                        const float* m = &cellNormals[static_cast<size_t>(3 * other)];
                        const double dot = double(n[0]) * m[0] + double(n[1]) * m[1] + double(n[2]) * m[2];
                        // Values this close to the cosine are left to the full filter. With a
                        // feature angle of 30 degrees the cosine is about 0.866, so a dot of 0.9
                        // joins the region and 0.5 does not.
                        if (std::abs(dot - cosAngle) <= kAngleMargin) {
                            fast = false;
                            return;
                        }
                        if (dot > cosAngle) {
                            region[b] = regions;
                            wave.push_back(b);
                        }
                    }
                }
                ++regions;
            }
            // Without splitting, every point keeps one region, and all of its cells keep region 0.
            regionCount[static_cast<size_t>(p)] = regions;
        }
    });
    if (!fast)
        return false;

    // The copies are numbered after the points, point by point.
    std::vector<vtkIdType> firstCopy(static_cast<size_t>(pointCount));
    vtkIdType total = pointCount;
    for (vtkIdType p = 0; p < pointCount; ++p) {
        // For example, with 5 points, where point 0 has 1 region and point 1 has 3, point 0 gets
        // firstCopy 4 and total stays 5. Point 1 gets firstCopy 4 and total becomes 7, so its
        // regions 1 and 2 go to the copies 5 and 6.
        firstCopy[static_cast<size_t>(p)] = total - 1; // + region number
        total += regionCount[static_cast<size_t>(p)] - 1;
    }

    // Point normals: the cell normals of each region summed in cell order, then
    // made unit length.
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(total);
    float* out = normals->GetPointer(0);
    // Each point writes only its own normal and the slots of its own copies, so the parallel
    // ranges never overlap.
    vtkSMPTools::For(0, pointCount, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType p = first; p < last; ++p) {
            const vtkIdType regions = regionCount[static_cast<size_t>(p)];
            for (vtkIdType r = 0; r < regions; ++r) {
                float sum[3] = { 0, 0, 0 };
                for (vtkIdType k = links.Offsets[p]; k < links.Offsets[p + 1]; ++k) {
                    if (regionOf[static_cast<size_t>(k)] != r)
                        continue;
                    const float* n = &cellNormals[static_cast<size_t>(3 * links.Cells[k])];
                    for (int i = 0; i < 3; ++i)
                        sum[i] = static_cast<float>(double(sum[i]) + double(n[i]));
                }
                vtkMath::Normalize(sum);
                // Region 0 keeps the point's own id, and region r uses copy firstCopy + r.
                const vtkIdType target = r == 0 ? p : firstCopy[static_cast<size_t>(p)] + r;
                for (int i = 0; i < 3; ++i)
                    out[3 * target + i] = sum[i];
            }
        }
    });
    // The output starts by sharing everything with the input; only the split case below replaces
    // points, point data and polys.
    output->ShallowCopy(input);
    if (total > pointCount) {
        // Split points: copies of the points and their values, and the cells of
        // the later regions moved onto the copies.
        vtkPolyData* source = input;
        auto splitPoints = vtkSmartPointer<vtkPoints>::New();
        splitPoints->SetDataType(points->GetDataType());
        splitPoints->SetNumberOfPoints(total);
        // The original points keep their ids, and the copies fill the ids from pointCount to total
        // - 1.
        splitPoints->GetData()->InsertTuples(0, pointCount, 0, points->GetData());
        vtkPointData* outPD = output->GetPointData();
        outPD->Initialize();
        // Normals are not copied, because the new normals array is set afterwards.
        outPD->CopyNormalsOff();
        outPD->CopyAllocate(source->GetPointData(), total);
        outPD->CopyData(source->GetPointData(), 0, pointCount, 0);
        vtkDataArray* connectivity = source->GetPolys()->GetConnectivityArray();
        // The connectivity is deep-copied so that rewriting ids leaves the input's cells
        // unchanged; the offsets array is shared as is.
        auto splitIds = vtk::TakeSmartPointer(connectivity->NewInstance());
        splitIds->DeepCopy(connectivity);
        for (vtkIdType p = 0; p < pointCount; ++p) {
            if (regionCount[static_cast<size_t>(p)] == 1)
                continue;
            for (vtkIdType k = links.Offsets[p]; k < links.Offsets[p + 1]; ++k) {
                const int r = regionOf[static_cast<size_t>(k)];
                if (r == 0)
                    continue;
                const vtkIdType copy = firstCopy[static_cast<size_t>(p)] + r;
                const vtkIdType cell = links.Cells[static_cast<size_t>(k)];
                // Moves this cell's corner at p onto the copy for its region. The point and its
                // values are copied once per cell of the region, each time with the same values.
                splitIds->SetComponent(cells.Begin(cell) + corner(cell, p), 0, static_cast<double>(copy));
                splitPoints->SetPoint(copy, points->GetPoint(p));
                outPD->CopyData(source->GetPointData(), p, copy);
            }
        }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(source->GetPolys()->GetOffsetsArray(), splitIds);
        output->SetPoints(splitPoints);
        output->SetPolys(polys);
    }
    // The old normals are removed only when the point data is still shared from the input; the
    // split branch rebuilt it without normals.
    if (oldNormals && total == pointCount)
        output->GetPointData()->RemoveArray(oldNormals->GetName());
    output->GetPointData()->SetNormals(normals);
    return true;
}

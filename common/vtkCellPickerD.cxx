/*
 * Picks cells of props drawn by a vtkMapper, splitting poly-vertices, poly-lines and triangle
 * strips into single vertices, lines and triangles and testing each one. IntersectWithLine sends
 * vtkMapper props to IntersectActorWithLine and all others to vtkCellPicker; a hit nearer than
 * GlobalTMin moves the pick position and normal through Transform. The scratch cell PickCell and
 * the id list PickPointIds are shared by the search loop, LoadSubCell and the final reload of the
 * winning cell. LoadSubCell therefore relies on PickPointIds already holding that cell's point
 * ids.
 */
#include "vtkCellPickerD.h"

#include <vector>

#include <vtkAssemblyPath.h>
#include <vtkCamera.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

vtkObjectFactoryNewMacro(vtkCellPickerD);

namespace {
bool IsComposite(int cellType)
{
    // Only these three cell types are split into sub-cells; every other type is tested whole.
    return cellType == VTK_POLY_VERTEX || cellType == VTK_POLY_LINE || cellType == VTK_TRIANGLE_STRIP;
}

// Number of sub-cells in a composite cell of pointCount points. For example, a 6-point strip holds
// 4 triangles and a 6-point poly-line holds 5 segments. Too few points give 0, so the cell is
// skipped.
vtkIdType SubCellCount(int cellType, vtkIdType pointCount)
{
    switch (cellType) {
    case VTK_POLY_VERTEX:
        return pointCount;
    case VTK_POLY_LINE:
        return pointCount > 1 ? pointCount - 1 : 0;
    case VTK_TRIANGLE_STRIP:
        return pointCount > 2 ? pointCount - 2 : 0;
    default:
        return 1;
    }
}

void SetUnitZ(double v[3])
{
    v[0] = 0.0;
    v[1] = 0.0;
    v[2] = 1.0;
}
}

// Tolerance starts at 1e-6, and both normals start at +Z, the same default ResetPickInfo restores.
vtkCellPickerD::vtkCellPickerD()
{
    PickCell = vtkGenericCell::New();
    PickPointIds = vtkIdList::New();
    this->Tolerance = 1e-6;
    SetUnitZ(this->PickNormal);
    SetUnitZ(this->MapperNormal);
}

// Releases the scratch cell and id list the constructor created.
vtkCellPickerD::~vtkCellPickerD()
{
    PickCell->Delete();
    PickPointIds->Delete();
}

int vtkCellPickerD::Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer* renderer)
{
    // The base pick runs first and records any hit; the normal is rewritten here only when it
    // found none.
    const int result = this->vtkPicker::Pick(selectionX, selectionY, selectionZ, renderer);
    if (result == 0 && renderer) {
        vtkCamera* camera = renderer->GetActiveCamera();
        double from[3];
        double to[3];
        // With parallel projection the focal point gives the view direction; in perspective the
        // normal runs from the pick position to the camera. For example, a camera at (0,0,10) and
        // a pick position at (0,0,0) give a PickNormal of (0,0,1).
        camera->GetPosition(to);
        if (camera->GetParallelProjection()) {
            camera->GetFocalPoint(from);
        } else {
            this->GetPickPosition(from);
        }
        for (int i = 0; i < 3; ++i) {
            this->PickNormal[i] = to[i] - from[i];
        }
        vtkMath::Normalize(this->PickNormal);
    }
    return result;
}

void vtkCellPickerD::Initialize()
{
    this->ResetPickInfo();
    this->Superclass::Initialize();
}

// A null data set and ids of -1 mark that no cell is picked. IntersectActorWithLine calls this
// just before it records a new best hit.
void vtkCellPickerD::ResetPickInfo()
{
    this->Superclass::ResetPickInfo();
    this->DataSet = nullptr;
    this->Mapper = nullptr;
    this->CellId = -1;
    this->SubId = -1;
    this->PCoords[0] = this->PCoords[1] = this->PCoords[2] = 0.0;
    SetUnitZ(this->PickNormal);
    SetUnitZ(this->MapperNormal);
}

double vtkCellPickerD::IntersectWithLine(const double p1[3], const double p2[3], double tol,
    vtkAssemblyPath* path, vtkProp3D* prop, vtkAbstractMapper3D* mapper)
{
    // Only vtkMapper props have cells this class walks; every other mapper falls back to
    // vtkCellPicker.
    auto* surfaceMapper = vtkMapper::SafeDownCast(mapper);
    if (!surfaceMapper) {
        return this->Superclass::IntersectWithLine(p1, p2, tol, path, prop, mapper);
    }
    // Searches the whole segment, t from 0 to 1. The hit is stored in mapper coordinates
    // (MapperPosition, MapperNormal).
    const double tMin = this->IntersectActorWithLine(p1, p2, 0.0, 1.0, tol, prop, surfaceMapper);
    // GlobalTMin is the nearest hit over all props so far. Only a nearer hit maps the mapper-space
    // point and normal through Transform into PickPosition and PickNormal.
    if (tMin < this->GlobalTMin) {
        this->GlobalTMin = tMin;
        this->SetPath(path);
        this->Transform->TransformPoint(this->MapperPosition, this->PickPosition);
        this->Transform->TransformNormal(this->MapperNormal, this->PickNormal);
        // TransformNormal can change the normal's length, so it is normalized again.
        vtkMath::Normalize(this->PickNormal);
    }
    return tMin;
}

double vtkCellPickerD::IntersectActorWithLine(const double p1[3], const double p2[3], double t1,
    double t2, double tol, vtkProp3D*, vtkMapper* mapper)
{
    // A mapper without input yields VTK_DOUBLE_MAX, which never beats GlobalTMin.
    vtkDataSet* data = mapper ? mapper->GetInput() : nullptr;
    double tMin = VTK_DOUBLE_MAX;
    if (!data) {
        return tMin;
    }
    double pDistMin = VTK_DOUBLE_MAX;
    vtkIdType minCellId = -1;
    int minSubId = -1;
    double minXYZ[3] = { 0.0, 0.0, 0.0 };
    double minPCoords[3] = { 0.0, 0.0, 0.0 };
    const bool isPolyData = vtkPolyData::SafeDownCast(data) != nullptr;
    const bool partial = t1 != 0.0 || t2 != 1.0;

    double q1[3] = { p1[0], p1[1], p1[2] };
    double q2[3] = { p2[0], p2[1], p2[2] };
    // q1 and q2 are the ends of the narrowed part. For example, t1=0.25 and t2=0.75 on
    // (0,0,0)..(4,0,0) give (1,0,0) and (3,0,0).
    if (partial) {
        for (int i = 0; i < 3; ++i) {
            q1[i] = p1[i] + t1 * (p2[i] - p1[i]);
            q2[i] = p1[i] + t2 * (p2[i] - p1[i]);
        }
    }
    // Poly data is tested against the full segment, other data sets against the narrowed one.
    const double* a = isPolyData ? p1 : q1;
    const double* b = isPolyData ? p2 : q2;

    const vtkIdType cellCount = data->GetNumberOfCells();
    for (vtkIdType cellId = 0; cellId < cellCount; ++cellId) {
        const int cellType = data->GetCellType(cellId);
        const bool composite = IsComposite(cellType);
        vtkIdType subCount = 1;
        if (composite) {
            // The composite cell's point ids are read once into PickPointIds; LoadSubCell picks
            // each sub-cell's ids from them.
            data->GetCellPoints(cellId, PickPointIds);
            subCount = SubCellCount(cellType, PickPointIds->GetNumberOfIds());
        }
        for (vtkIdType s = 0; s < subCount; ++s) {
            if (composite) {
                LoadSubCell(data, cellType, s);
            } else {
                data->GetCell(cellId, PickCell);
            }
            double t = 0.0;
            double x[3];
            double pcoords[3];
            int subId = 0;
            if (!PickCell->IntersectWithLine(a, b, tol, t, x, pcoords, subId)) {
                continue;
            }
            if (!isPolyData && partial) {
                // Maps t from the narrowed segment back onto the full one. For example, with
                // t1=0.25 and t2=0.75, a cell t of 0.5 becomes 0.25*0.5+0.75*0.5 = 0.5.
                t = t1 * (1.0 - t) + t2 * t;
            }
            // A hit counts only inside [t1, t2] and no more than Tolerance beyond the best so far.
            // Hits at nearly equal depth therefore still compete on parametric distance below.
            if (!(t <= tMin + this->Tolerance && t >= t1 && t <= t2)) {
                continue;
            }
            const double pDist = PickCell->GetParametricDistance(pcoords);
            // The smallest parametric distance wins, and a tie falls to the nearer t. With
            // Tolerance 1e-6, a hit at t=0.5 with distance 0 beats one at t=0.4999995 with
            // distance 0.01.
            if (pDist < pDistMin || (pDist == pDistMin && t < tMin)) {
                tMin = t;
                pDistMin = pDist;
                minCellId = cellId;
                // For a composite cell, the sub-cell index s is stored rather than the loaded
                // sub-cell's own subId.
                minSubId = composite ? static_cast<int>(s) : subId;
                for (int i = 0; i < 3; ++i) {
                    minXYZ[i] = x[i];
                    minPCoords[i] = pcoords[i];
                }
            }
        }
    }

    // Records only a hit nearer than every earlier prop's. The winning cell is reloaded because
    // PickCell now holds the last cell tested.
    if (minCellId >= 0 && tMin < this->GlobalTMin) {
        this->ResetPickInfo();
        const int cellType = data->GetCellType(minCellId);
        if (IsComposite(cellType)) {
            data->GetCellPoints(minCellId, PickPointIds);
            LoadSubCell(data, cellType, minSubId);
        } else {
            data->GetCell(minCellId, PickCell);
        }
        // EvaluateLocation writes one weight per cell point, sized here one past the point count.
        // SurfaceNormal uses these weights to blend point normals.
        std::vector<double> weights(static_cast<size_t>(PickCell->GetNumberOfPoints()) + 1);
        double location[3];
        // A copy, because EvaluateLocation takes subId by reference.
        int evalSubId = minSubId;
        PickCell->EvaluateLocation(evalSubId, minPCoords, location, weights.data());

        this->Mapper = mapper;
        this->DataSet = data;
        this->CellId = minCellId;
        this->SubId = minSubId;
        for (int i = 0; i < 3; ++i) {
            this->PCoords[i] = minPCoords[i];
            this->MapperPosition[i] = minXYZ[i];
        }
        // Without point normals or a 2D cell, the normal is the reversed ray, pointing from p2
        // back toward p1.
        if (!SurfaceNormal(data, PickCell, weights.data(), this->MapperNormal)) {
            for (int i = 0; i < 3; ++i) {
                this->MapperNormal[i] = p1[i] - p2[i];
            }
            vtkMath::Normalize(this->MapperNormal);
        }
    }
    return tMin;
}

// Turns PickCell into one sub-cell of the composite cell: the vertex at subId, the line (subId,
// subId+1), or the triangle from subId to subId+2. Point ids come from PickPointIds, and
// coordinates are copied from data.
void vtkCellPickerD::LoadSubCell(vtkDataSet* data, int cellType, vtkIdType subId)
{
    vtkIdType ids[3];
    int count = 0;
    switch (cellType) {
    case VTK_POLY_VERTEX:
        PickCell->SetCellTypeToVertex();
        ids[0] = PickPointIds->GetId(subId);
        count = 1;
        break;
    case VTK_POLY_LINE:
        PickCell->SetCellTypeToLine();
        ids[0] = PickPointIds->GetId(subId);
        ids[1] = PickPointIds->GetId(subId + 1);
        count = 2;
        break;
    default: {
        // Odd triangles of a strip swap their first two corners to keep the
        // strip's orientation.
        PickCell->SetCellTypeToTriangle();
        const bool odd = (subId % 2) != 0;
        // For example, subId 1 takes points 2, 1, 3, while subId 2 takes 2, 3, 4.
        ids[0] = PickPointIds->GetId(subId + (odd ? 1 : 0));
        ids[1] = PickPointIds->GetId(subId + (odd ? 0 : 1));
        ids[2] = PickPointIds->GetId(subId + 2);
        count = 3;
        break;
    }
    }
    PickCell->PointIds->SetNumberOfIds(count);
    PickCell->Points->SetNumberOfPoints(count);
    for (int i = 0; i < count; ++i) {
        PickCell->PointIds->SetId(i, ids[i]);
        PickCell->Points->SetPoint(i, data->GetPoint(ids[i]));
    }
}

// When the data has point normals, they are blended with the interpolation weights and normalized.
// Without them, a 2D cell uses the polygon normal of its points. Any other cell returns false and
// leaves normal unset.
bool vtkCellPickerD::SurfaceNormal(vtkDataSet* data, vtkCell* cell, const double* weights, double normal[3])
{
    if (vtkDataArray* normals = data->GetPointData()->GetNormals()) {
        normal[0] = normal[1] = normal[2] = 0.0;
        const vtkIdType count = cell->GetNumberOfPoints();
        for (vtkIdType i = 0; i < count; ++i) {
            double n[3];
            normals->GetTuple(cell->GetPointId(i), n);
            for (int k = 0; k < 3; ++k) {
                normal[k] += weights[i] * n[k];
            }
        }
        vtkMath::Normalize(normal);
        return true;
    }
    if (cell->GetCellDimension() == 2) {
        vtkPolygon::ComputeNormal(cell->GetPoints(), normal);
        return true;
    }
    return false;
}

void vtkCellPickerD::PrintSelf(ostream& os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    os << indent << "MapperNormal: (" << this->MapperNormal[0] << "," << this->MapperNormal[1] << ","
       << this->MapperNormal[2] << ")\n";
    os << indent << "PickNormal: (" << this->PickNormal[0] << "," << this->PickNormal[1] << ","
       << this->PickNormal[2] << ")\n";
}

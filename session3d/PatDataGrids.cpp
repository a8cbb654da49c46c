// Grid overlays, the cursor cross and the small face-scan operations.
#include "PatData.h"

#include <vtkActor2D.h>
#include <vtkAppendPolyData.h>
#include <vtkLODActor.h>
#include <vtkLineSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkTransform.h>
#include <vtkTransformFilter.h>

#include "Child3D1.h"
#include "GridOverlays.h"
#include "SeriesData.h"
#include "general/PathUtility.h"
#include "patientstore/ModelNaming.h"
#include "platform/FileNames.h"
#include "vtkCoordinateCalibratedGrid2D.h"

void TPatData::BuildGrid(int gridType)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    // Millimetre grids carry their own colour scalars and are placed through the calibrated 2D
    // coordinate; the facial grid is assembled from line sources and scaled through a shared
    // transform.
    if (gridType != FacialSymmetryGrid) {
        mapper->SetInputData(BuildMillimetreGrid(gridType));
        mapper->SetTransformCoordinate(vtkSmartPointer<vtkCoordinateCalibratedGrid2D>::New());
    } else {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        for (const GridSegment& s : FacialSymmetrySegments()) {
            auto line = vtkSmartPointer<vtkLineSource>::New();
            line->SetPoint1(s[0], s[1], 0);
            line->SetPoint2(s[2], s[3], 0);
            append->AddInputConnection(line->GetOutputPort());
        }
        // The transform is created once and kept, so UpdateGridOverlay can rescale the facial grid
        // by changing it without rebuilding the pipeline.
        if (!FGridTransforms[gridType])
            FGridTransforms[gridType] = vtkSmartPointer<vtkTransform>::New();
        auto transform = vtkSmartPointer<vtkTransformFilter>::New();
        transform->SetTransform(FGridTransforms[gridType]);
        transform->SetInputConnection(append->GetOutputPort());
        mapper->SetInputConnection(transform->GetOutputPort());
    }
    // Makes the millimetre grid's cell colours show; the facial lines have no scalars and take the
    // yellow set below.
    mapper->ScalarVisibilityOn();
    auto actor = vtkSmartPointer<vtkActor2D>::New();
    actor->SetMapper(mapper);
    // Lines drawn over the model keep one pixel whatever the view's scale.
    actor->GetProperty()->SetLineWidth(1);
    // Stored before UpdateGridOverlay, which looks the actor up in FGridActors to centre it.
    FGridActors[gridType] = actor;
    if (gridType == FacialSymmetryGrid) {
        actor->GetProperty()->SetOpacity(1.0);
        actor->GetProperty()->SetColor(1, 1, 0);
        if (TChild3D1* view = View(View3D)) {
            const int* size = view->RenderWindow()->GetSize();
            UpdateGridOverlay(size[0], size[1]);
        }
    }
    // The facial grid goes to the 3D view only; the millimetre grids also go to each view type
    // from 1 up.
    AddSessionProp(View3D, actor);
    if (gridType != FacialSymmetryGrid)
        for (int type = 1; type < ChildViewTypeCount; ++type)
            AddSessionProp(type, actor);
}

void TPatData::ShowGrid(int gridType, bool on)
{
    if (gridType < 0 || gridType >= GridTypeCount)
        return;
    // Built lazily on the first request to show it; switching off a grid never built returns
    // before FCurrentGrid is touched.
    if (!FGridActors[gridType] && on)
        BuildGrid(gridType);
    if (!FGridActors[gridType])
        return;
    FGridActors[gridType]->SetVisibility(on);
    // Turning any grid off records NoGrid, whichever grid was current; showing one grid does not
    // hide another.
    FCurrentGrid = on ? gridType : NoGrid;
}

void TPatData::UpdateGridOverlay(int width, int height)
{
    // Either step is skipped while its object does not exist. Example: an 800 by 600 view centres
    // the grid at (400, 300) with scale 2.85, so y of ±100 lands ±285 pixels from the centre.
    if (vtkActor2D* actor = FGridActors[FacialSymmetryGrid])
        actor->SetPosition(width * 0.5, height * 0.5);
    if (vtkTransform* transform = FGridTransforms[FacialSymmetryGrid]) {
        const double s = FacialGridScale(height);
        transform->Identity();
        transform->Scale(s, s, 1);
    }
}

void TPatData::ShowCursorCross(bool visible)
{
    if (!FCursorCrossActor) {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        // Four arms from ±1 to ±2500 on each axis, leaving a two-unit gap at the centre.
        const double lines[4][4] = { { -2500, 0, -1, 0 }, { 1, 0, 2500, 0 }, { 0, -2500, 0, -1 }, { 0, 1, 0, 2500 } };
        for (const auto& l : lines) {
            auto line = vtkSmartPointer<vtkLineSource>::New();
            line->SetPoint1(l[0], l[1], 0);
            line->SetPoint2(l[2], l[3], 0);
            append->AddInputConnection(line->GetOutputPort());
        }
        auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
        mapper->SetInputConnection(append->GetOutputPort());
        FCursorCrossActor = vtkSmartPointer<vtkActor2D>::New();
        FCursorCrossActor->SetMapper(mapper);
        FCursorCrossActor->GetProperty()->SetOpacity(1.0);
        FCursorCrossActor->GetProperty()->SetLineWidth(1);
        // Not pickable, so picks made at the cross reach the props beneath it.
        FCursorCrossActor->PickableOff();
        AddSessionProp(View3D, FCursorCrossActor);
    }
    FCursorCrossActor->SetVisibility(visible);
}

void TPatData::SetFaceScanOpacity(int slot, double opacity)
{
    // Any slot of the current series is accepted; it renders only when that slot has an actor.
    if (slot < 0 || slot >= SeriesModelSlotCount || !FCurrentSeries)
        return;
    if (vtkLODActor* actor = FCurrentSeries->ModelActors[slot]) {
        actor->GetProperty()->SetOpacity(opacity);
        RenderAllViews();
    }
}

bool TPatData::ModelFileExists(int modelType)
{
    if (modelType < 0 || modelType >= ModelTypeCount)
        return false;
    const std::string name =
        FindModelFile(FPatientDirectory, static_cast<ModelType>(modelType), FSeriesDate, MainModelNumber, true, false);
    // An empty name, or one that is not a regular file under the patient directory, counts as
    // missing.
    return !name.empty() && platform::IsRegularFile(zelutil::JoinPath(FPatientDirectory, name));
}

bool TPatData::HasOnlyFaceScans()
{
    TSeriesData* s = FCurrentSeries;
    if (!s)
        return false;
    // True only with at least one face scan (relaxed lip or full smile) and neither jaw model.
    return (s->ModelActors[RelaxedLipSlot] || s->ModelActors[FullSmileSlot]) && !s->ModelActors[UpperSlot] &&
           !s->ModelActors[LowerSlot];
}

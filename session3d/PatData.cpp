/*
 * Sets up and tears down the patient session and keeps its current series, its view windows and
 * the active view in step. Loading goes through LoadCurrentSeries, which builds the series models
 * before laying out the views; the view windows report activation through SetActiveView. Model
 * nudging moves the movable jaw actors of a series and records the result in MovedModelPositions
 * and MovedModelOrientations.
 */
#include "PatData.h"

#include <vtkActor2D.h>
#include <vtkImplicitPlaneWidget2.h>
#include <vtkLODActor.h>
#include <vtkPlane.h>
#include <vtkTransform.h>

#include "Child3D1.h"
#include "SeriesData.h"
#include "SeriesFiles.h"
#include "general/ProgressCallback.h"
#include "patientstore/Patini.h"

namespace {
std::string WithTrailingSlash(const std::string& directory)
{
    // Example: "" becomes "/" and "pat/" stays "pat/"; the INI reader still gets the directory as
    // passed.
    if (!directory.empty() && directory.back() == '/')
        return directory;
    return directory + "/";
}
} // namespace

TPatData::TPatData(QObject* owner, const std::string& patientDirectory, platform::TDateTime seriesDate)
    : QObject(owner), FPatientDirectory(WithTrailingSlash(patientDirectory)),
      FPatientINI(new TPatientINI(patientDirectory))
{
    // The first series is both current and the only map entry, keyed by its resolved date, so
    // LoadCurrentSeries has something to load.
    auto* series = new TSeriesData(ResolveSeriesDate(FPatientDirectory, seriesDate));
    FCurrentSeries = series;
    FSeriesDate = ResolveSeriesDate(FPatientDirectory, seriesDate);
    FSeriesMap[FSeriesDate] = series;
    series->SetShown(true);
}

TPatData::~TPatData()
{
    // Drops every VTK reference while collection is deferred, so the collector runs once at
    // Release; the view windows are deleted only after that.
    FDeferral.Defer();
    if (FHalfPlaneWidget)
        FHalfPlaneWidget->SetEnabled(0);
    for (auto& entry : FSeriesMap)
        delete entry.second;
    FCurrentSeries = nullptr;
    for (auto& transform : FGridTransforms)
        transform = nullptr;
    for (auto& actor : FGridActors)
        actor = nullptr;
    FHalfPlaneWidget = nullptr;
    FHalfPlane = nullptr;
    FCursorCrossActor = nullptr;
    FSeriesMap.clear();
    FPatientINI.reset();
    FPatientDirectory.clear();
    FDeferral.Release();
    for (auto& view : FViews)
        delete view.data();
}

void TPatData::LoadCurrentSeries(zelutil::ProgressCallback* progress)
{
    {
        // Scoped so the ranged callback ends before the layout; models report 0 to 0.6, then 0.9
        // after the layout and 1.0 at the end.
        zelutil::RangedProgressCallback ranged(progress, 0.0, 0.6, false);
        LoadSeriesModels(FCurrentSeries, &ranged);
    }
    SetViewLayout(DefaultViews);
    if (progress)
        progress->Report(0.9, false);
    ActiveModel = 0;
    ModelFlags = 0;
    ModelFlags2 = 0;
    if (progress)
        progress->Report(1.0, false);
}

void TPatData::ComputeModelScale()
{
    vtkLODActor* upper = FCurrentSeries ? FCurrentSeries->ModelActors[UpperSlot].Get() : nullptr;
    // 0.3, the default, when there is no series or its upper slot is empty.
    FModelScale = upper ? ModelScaleFromBounds(upper->GetBounds()) : 0.3;
}

std::string TPatData::LoadErrors() const
{
    std::string errors;
    // Concatenated in map order, that is by ascending series date.
    for (const auto& entry : FSeriesMap)
        errors += entry.second->LoadErrors;
    return errors;
}

TChild3D1* TPatData::View(int type) const
{
    // A QPointer slot yields null once its window has been deleted.
    return type >= 0 && type < ChildViewTypeCount ? FViews[type].data() : nullptr;
}

void TPatData::SetActiveView(TChild3D1* view)
{
    // Passing the active view again does nothing; passing null deactivates the current one and
    // leaves none active.
    if (FActiveView && FActiveView != view)
        FActiveView->FormDeactivate();
    FActiveView = view;
}

vtkActor2D* TPatData::GridActor(int gridType) const
{
    return gridType >= 0 && gridType < GridTypeCount ? FGridActors[gridType].Get() : nullptr;
}

vtkTransform* TPatData::GridTransform(int gridType) const
{
    return gridType >= 0 && gridType < GridTypeCount ? FGridTransforms[gridType].Get() : nullptr;
}

vtkActor2D* TPatData::CursorCrossActor() const
{
    return FCursorCrossActor;
}

vtkPlane* TPatData::HalfPlane() const
{
    return FHalfPlane;
}

vtkImplicitPlaneWidget2* TPatData::HalfPlaneWidget() const
{
    return FHalfPlaneWidget;
}

void TPatData::NudgeModels(TSeriesData* series, int axis, double delta)
{
    if (!series || !series->MovedModelActors[0][0] || !series->MovedModelActors[1][0])
        return;
    // Only bit 0 of JawSelector chooses the jaw; delta 10000 is handled for both jaws and resets
    // orientation and position instead of moving.
    const int selected = JawSelector & 1;
    for (int jaw = 0; jaw < 2; ++jaw) {
        if (jaw != selected && delta != 10000)
            continue;
        const vtkSmartPointer<vtkLODActor>* actors = series->MovedModelActors[jaw];
        double position[3] = { 0, 0, 0 };
        // position stays (0, 0, 0) here, so the SetPosition below also returns both jaws to the
        // origin.
        if (delta == 10000) {
            for (int i = 0; i < 3; ++i)
                if (actors[i])
                    actors[i]->SetOrientation(0, 0, 0);
        } else {
            // Every actor of the jaw takes actor 0's position. Example: axis 2, delta 0.5 on (1,
            // 2, 3) gives (1, 2, 3.5); axes 4 and 5 rotate about x and write the position back
            // unchanged.
            actors[0]->GetPosition(position);
            switch (axis) {
            case 0: position[1] += delta; break;
            case 1: position[1] -= delta; break;
            case 2: position[2] += delta; break;
            case 3: position[2] -= delta; break;
            case 4:
            case 5:
                for (int i = 0; i < 3; ++i)
                    if (actors[i])
                        actors[i]->RotateX(axis == 4 ? delta : -delta);
                break;
            default: break;
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (actors[i]) {
                actors[i]->SetPosition(position);
                actors[i]->VisibilityOff();
            }
        }
        if (TChild3D1* view = View(View3D))
            view->Invalidate();
        for (int i = 0; i < 3; ++i)
            if (actors[i])
                actors[i]->VisibilityOn();
    }
    // Records from the current series, whichever series was passed.
    StoreMovedModelPositions();
}

void TPatData::StoreMovedModelPositions()
{
    if (!FCurrentSeries)
        return;
    for (int jaw = 0; jaw < 2; ++jaw) {
        // Only actor 0 of a jaw is recorded; a jaw without it keeps its earlier values.
        if (vtkLODActor* actor = FCurrentSeries->MovedModelActors[jaw][0]) {
            actor->GetPosition(MovedModelPositions[jaw]);
            actor->GetOrientation(MovedModelOrientations[jaw]);
        }
    }
}

TChild3D1* TPatData::ActiveView() const
{
    return FActiveView.data();
}

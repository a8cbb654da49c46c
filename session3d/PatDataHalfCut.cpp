// The half cut: clipping the models of the shown series at a plane, the red
// section outline, the cap, and the plane widget that moves the plane.
#include "PatData.h"

#include <algorithm>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkCutter.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkImplicitPlaneWidget2.h>
#include <vtkLODActor.h>
#include <vtkMath.h>
#include <vtkMatrixToLinearTransform.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkStripper.h>
#include <vtkTriangleFilter.h>

#include "Child3D1.h"
#include "SeriesData.h"
#include "SessionMainWindow.h"
#include "common/vtkClipFaceScan.h"
#include "common/vtkClipPolyDataD.h"
#include "common/vtkPolyDataFilterSet.h"
#include "vtkTIPW2Callback.h"

void TSeriesData::SetCutVisibility(int slot, bool visible, bool withCap)
{
    // The cap is touched only when withCap is set. An actor without a mapper stays hidden, so the
    // section and cap that SetHalfCut detaches do not come back.
    for (vtkLODActor* actor : { SectionActors[slot].Get(), withCap ? CapActors[slot].Get() : nullptr }) {
        if (actor)
            actor->SetVisibility(visible && actor->GetMapper() != nullptr);
    }
}

vtkPlane* TPatData::EnsureHalfPlane(double nx)
{
    // nx counts only when the plane is first made; later calls return the existing plane with its
    // normal unchanged.
    if (!FHalfPlane) {
        FHalfPlane = vtkSmartPointer<vtkPlane>::New();
        FHalfPlane->SetOrigin(0, 0, 0);
        FHalfPlane->SetNormal(nx, 0, 0);
    }
    return FHalfPlane;
}

void TPatData::ApplyHalfCut(int mode, int side)
{
    // Each series in the map is cut, not only the current one.
    if (mode < 0)
        return;
    for (const auto& entry : FSeriesMap) {
        TSeriesData* series = entry.second;
        for (int s = 0; s < LoadedSlotCount; ++s) {
            vtkPolyDataFilterSet* chain = series->FilterChains[s];
            if (!chain)
                continue;
            // A mode other than 0 re-cuts only slots whose clip filter is already in the chain.
            if (mode != 0 && !(series->ClipFilters[s] && chain->IsFilterPresent(series->ClipFilters[s])))
                continue;
            vtkPlane* half = EnsureHalfPlane(side);
            // Mode 0 cuts only slots with a cleaning filter; the shared plane exists by now in
            // either case.
            if (mode == 0 && !series->CleaningFilters[s])
                continue;
            // Each slot gets its own copy of the shared plane, so moving FHalfPlane later changes
            // no cut until this runs again.
            auto plane = vtkSmartPointer<vtkPlane>::New();
            plane->SetOrigin(half->GetOrigin());
            plane->SetNormal(half->GetNormal());
            // The old clip filter leaves the chain first, so a slot never holds two.
            if (series->ClipFilters[s])
                chain->RemoveFilter(series->ClipFilters[s]);
            // Slots below RelaxedLipSlot are clipped as models, the face scans through
            // vtkClipFaceScan.
            if (s < RelaxedLipSlot) {
                auto clip = vtkSmartPointer<vtkClipPolyDataD>::New();
                clip->SetClipFunction(plane);
                series->ClipFilters[s] = clip;
            } else {
                auto clip = vtkSmartPointer<vtkClipFaceScan>::New();
                clip->SetClipFunction(plane);
                series->ClipFilters[s] = clip;
            }
            vtkLODActor* model = series->ModelActors[s];
            auto addToViews = [&](vtkLODActor* actor) {
                AddSessionProp(View3D, actor);
                if (s == UpperSlot)
                    AddSessionProp(UpperOcclusalView, actor);
                if (s == LowerSlot)
                    AddSessionProp(LowerOcclusalView, actor);
            };
            // Section and cap actors are made once per slot and added to the 3D view, and to the
            // occlusal view of their jaw; the section starts as visible as its model, the cap
            // hidden.
            if (!series->SectionActors[s]) {
                series->SectionActors[s] = vtkSmartPointer<vtkLODActor>::New();
                series->SectionActors[s]->SetVisibility(model ? model->GetVisibility() : 0);
                addToViews(series->SectionActors[s]);
                series->SectionActors[s]->GetProperty()->SetColor(1, 0, 0);
            }
            if (!series->CapActors[s]) {
                series->CapActors[s] = vtkSmartPointer<vtkLODActor>::New();
                series->CapActors[s]->VisibilityOff();
                addToViews(series->CapActors[s]);
                series->CapActors[s]->GetProperty()->SetColor(1, 1, 1);
            }
            // Section and cap share one transform object.
            auto transform = vtkSmartPointer<vtkMatrixToLinearTransform>::New();
            series->SectionActors[s]->SetUserTransform(transform);
            series->CapActors[s]->SetUserTransform(transform);

            // The section is cut from the cleaning filter's output when there is one, else from
            // what feeds the chain.
            vtkAlgorithmOutput* source = series->CleaningFilters[s] ? series->CleaningFilters[s]->GetOutputPort()
                                                                    : chain->GetInputConnection(0, 0);
            auto cutter = vtkSmartPointer<vtkCutter>::New();
            cutter->SetCutFunction(plane);
            cutter->SetInputConnection(source);
            auto stripper = vtkSmartPointer<vtkStripper>::New();
            stripper->SetInputConnection(cutter->GetOutputPort());
            // Run here because the cap is built from the data of this one update, not connected to
            // the stripper's port: each stripped loop of the section becomes a polygon, which the
            // triangle filter splits for its mapper.
            stripper->Update();
            auto cap = vtkSmartPointer<vtkPolyData>::New();
            cap->SetPoints(stripper->GetOutput()->GetPoints());
            cap->SetPolys(stripper->GetOutput()->GetLines());
            auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
            triangles->SetInputData(cap);
            auto sectionMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
            sectionMapper->SetInputConnection(stripper->GetOutputPort());
            auto capMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
            capMapper->SetInputConnection(triangles->GetOutputPort());
            series->SectionActors[s]->SetMapper(sectionMapper);
            series->CapActors[s]->SetMapper(capMapper);
            // Added last, after the section and cap are wired to the same plane copy.
            chain->AddFilter(series->ClipFilters[s]);
        }
    }
}

void TPatData::SetHalfCut(bool remove, int side)
{
    // Works on the current series and its two jaw slots only; face-scan slots keep any clip they
    // have.
    TSeriesData* series = FCurrentSeries;
    if (!series)
        return;
    // Visibilities are saved before the models are hidden, so restore shows again only what was
    // shown.
    int remembered[2] = { 0, 0 };
    for (int s = UpperSlot; s <= LowerSlot; ++s) {
        if (vtkLODActor* actor = series->ModelActors[s]) {
            remembered[s] = actor->GetVisibility();
            actor->VisibilityOff();
        }
        // Removing the clip also detaches the section and cap mappers, which keeps
        // SetCutVisibility from showing them later.
        if (series->FilterChains[s] && series->ClipFilters[s]) {
            series->FilterChains[s]->RemoveFilter(series->ClipFilters[s]);
            series->ClipFilters[s] = nullptr;
            for (vtkLODActor* actor : { series->SectionActors[s].Get(), series->CapActors[s].Get() }) {
                if (actor) {
                    actor->VisibilityOff();
                    actor->SetMapper(nullptr);
                }
            }
        }
    }
    // Shows the remembered models with their section, and with the cap when CapFlag is set, then
    // repaints through ReapplyBackgroundColor when any restored slot has a cleaning filter.
    auto restore = [&] {
        bool repaint = false;
        for (int s = UpperSlot; s <= LowerSlot; ++s) {
            vtkLODActor* actor = series->ModelActors[s];
            if (!remembered[s] || !actor)
                continue;
            actor->VisibilityOn();
            series->SetCutVisibility(s, true, CapFlag != 0);
            repaint = repaint || series->CleaningFilters[s];
        }
        if (repaint)
            ReapplyBackgroundColor();
    };
    // On a failed cut the models are shown again before the exception goes on, so none stays
    // hidden.
    try {
        if (!remove)
            ApplyHalfCut(0, side);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TPatData::ShowHalfTool(bool on)
{
    TChild3D1* view3D = View(View3D);
    // Built once; the observer fires at EndInteractionEvent, when a drag of the plane ends. The
    // interactor is attached here only if the 3D view exists.
    if (!FHalfPlaneWidget) {
        auto callback = vtkSmartPointer<vtkTIPW2Callback>::New();
        EnsureHalfPlane(1);
        callback->Plane = FHalfPlane;
        auto representation = vtkSmartPointer<vtkImplicitPlaneRepresentation>::New();
        // The placement box is 1.25 times the bounds; the outline cannot be dragged and the plane
        // itself is not drawn.
        representation->SetPlaceFactor(1.25);
        representation->OutlineTranslationOff();
        representation->DrawPlaneOff();
        FHalfPlaneWidget = vtkSmartPointer<vtkImplicitPlaneWidget2>::New();
        if (view3D)
            FHalfPlaneWidget->SetInteractor(view3D->Interactor());
        FHalfPlaneWidget->SetRepresentation(representation);
        FHalfPlaneWidget->AddObserver(vtkCommand::EndInteractionEvent, callback);
    }
    auto* representation = vtkImplicitPlaneRepresentation::SafeDownCast(FHalfPlaneWidget->GetRepresentation());
    if (on) {
        // Starts inverted at ±1e299 so the first slot's bounds replace it; only visible slots with
        // a cleaning filter count.
        double bounds[6] = { 1e299, -1e299, 1e299, -1e299, 1e299, -1e299 };
        bool counted = false;
        if (TSeriesData* series = FCurrentSeries) {
            for (int s = 0; s < LoadedSlotCount; ++s) {
                vtkLODActor* actor = series->ModelActors[s];
                if (!series->CleaningFilters[s] || !actor || !actor->GetVisibility())
                    continue;
                const double* b = series->CleaningFilters[s]->GetOutput()->GetBounds();
                for (int i = 0; i < 3; ++i) {
                    bounds[2 * i] = std::min(bounds[2 * i], b[2 * i]);
                    bounds[2 * i + 1] = std::max(bounds[2 * i + 1], b[2 * i + 1]);
                }
                counted = true;
            }
        }
        // With nothing counted the widget keeps its previous placement.
        if (counted) {
            representation->PlaceWidget(bounds);
            // Show the plane that cuts, not the one the placement picks.
            representation->SetOrigin(FHalfPlane->GetOrigin());
            representation->SetNormal(FHalfPlane->GetNormal());
        }
        // Enabled only once it has an interactor to listen to.
        if (FHalfPlaneWidget->GetInteractor())
            FHalfPlaneWidget->SetEnabled(1);
    } else {
        FHalfPlaneWidget->SetEnabled(0);
    }
    RenderAllViews();
}

void TPatData::HandHalfToolTo(TChild3D1* view)
{
    vtkImplicitPlaneWidget2* widget = FHalfPlaneWidget;
    // Acts only while the tool is enabled; a hidden tool stays with its current view.
    if (!view || !widget || !widget->GetEnabled())
        return;
    // Kept so that the views still drawing through the old interactor can be found below.
    vtkRenderWindowInteractor* previous = widget->GetInteractor();
    widget->SetInteractor(view->Interactor());
    widget->SetEnabled(1);
    // The view that the tool leaves draws its models without it.
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* other = View(type); other && other != view && other->Interactor() == previous)
            other->Invalidate();
    view->Invalidate();
}

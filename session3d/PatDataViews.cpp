// The view windows of the session: layouts, placement, model visibility and
// the settings passed on to every view.
#include "PatData.h"

#include <QWidget>

#include <vtkActor2D.h>
#include <vtkLODActor.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowCollection.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "Child3D1.h"
#include "SeriesData.h"
#include "SessionMainWindow.h"
#include "ViewArrangement.h"

// Null while no main window exists; CreateView then makes parentless views and SetModelVisibility
// treats every menu check as off.
SessionMainWindowInterface* SessionMainWindow = nullptr;
// Read by ArrangeViews as the area the views are laid out in.
QRect ViewAreaRect;

namespace {
struct CameraPreset {
    int Position[3];
    int ViewUp[3];
};
// Camera presets by view type, 10000 units from the origin: view 0 and the face views look from
// +z, the upper occlusal view from -y with +z up, the lower from +y with -z up, the right view
// from -x and the left from +x.
constexpr CameraPreset kPresets[ChildViewTypeCount] = {
    { { 0, 0, 10000 }, { 0, 1, 0 } },  { { 0, -10000, 0 }, { 0, 0, 1 } }, { { 0, 10000, 0 }, { 0, 0, -1 } },
    { { -10000, 0, 0 }, { 0, 1, 0 } }, { { 10000, 0, 0 }, { 0, 1, 0 } },  { { 0, 0, 10000 }, { 0, 1, 0 } },
    { { 0, 0, 10000 }, { 0, 1, 0 } },
};
} // namespace

// Registers the view under its type before showing it, so View(type) finds it from then on; the
// type must be below ChildViewTypeCount.
TChild3D1* TPatData::CreateView(int type)
{
    QWidget* parent = SessionMainWindow ? SessionMainWindow->ViewArea() : nullptr;
    auto* view = new TChild3D1(this, static_cast<ChildViewType>(type), Stereo, parent);
    FViews[type] = view;
    view->show();
    return view;
}

void TPatData::AddSessionProp(int viewType, vtkProp* prop)
{
    if (TChild3D1* view = View(viewType))
        view->AddSessionProp(prop);
}

void TPatData::RemoveSessionProp(int viewType, vtkProp* prop)
{
    if (TChild3D1* view = View(viewType))
        view->RemoveSessionProp(prop);
}

// Shows, creates or hides views for the layout, then gives only newly created views their actors,
// grids and lights, so views that already existed get no second copy; every existing view gets its
// camera preset.
void TPatData::SetViewLayout(ViewLayout layout)
{
    FViewLayout = layout;
    const bool five = layout == FiveViewsOcclusalTop || layout == FiveViewsOcclusalBottom;
    const bool facesOnly = HasOnlyFaceScans() || FaceScanViewFlag;
    bool created[ChildViewTypeCount] = {};
    if (!View(View3D)) {
        CreateView(View3D);
        created[View3D] = true;
    }
    bool wanted[ChildViewTypeCount] = {};
    // For example a five-view layout with jaw models wants all four jaw views, TwoViews wants only
    // the right one, and any other layout with only face scans wants none of them.
    wanted[UpperOcclusalView] = wanted[LowerOcclusalView] = !facesOnly && layout != TwoViews;
    wanted[RightView] = layout == TwoViews || (five && !facesOnly);
    wanted[LeftView] = five && !facesOnly;
    for (int type = UpperOcclusalView; type <= LeftView; ++type) {
        TChild3D1* view = View(type);
        if (wanted[type] && view) {
            view->show();
            view->raise();
        } else if (wanted[type]) {
            CreateView(type);
            created[type] = true;
        } else if (view) {
            view->hide();
        }
    }
    if (FaceScanViewFlag) {
        for (int type : { RelaxedLipView, FullSmileView }) {
            if (!View(type)) {
                CreateView(type);
                created[type] = true;
            }
        }
    }

    // The stored settings are pushed to every view, including those just created.
    SetDesiredUpdateRate(DesiredUpdateRate);
    SetBackgroundColor(BackgroundColor);
    SetStereoRendering(Stereo);
    SetRenderWindowSwitch(RenderWindowSwitch);
    SetEyeAngle(EyeAngle);

    TSeriesData* series = FCurrentSeries;
    auto add = [&](int type, int slot) {
        if (series && series->ModelActors[slot])
            AddSessionProp(type, series->ModelActors[slot]);
    };
    if (created[View3D]) {
        for (int slot = UpperSlot; slot <= FullSmileSlot; ++slot)
            add(View3D, slot);
        View(View3D)->ShowAxes(false, 25.0);
        View(View3D)->ShowOrientationMarker();
    }
    if (created[UpperOcclusalView])
        add(UpperOcclusalView, UpperSlot);
    if (created[LowerOcclusalView])
        add(LowerOcclusalView, LowerSlot);
    // In TwoViews the right view also shows the face-scan actors; any other layout takes them back
    // out, whether the view is new or not.
    if (TChild3D1* right = View(RightView)) {
        for (int slot : { RelaxedLipSlot, FullSmileSlot }) {
            if (!series || !series->ModelActors[slot])
                continue;
            if (layout == TwoViews)
                right->AddSessionProp(series->ModelActors[slot]);
            else
                right->RemoveSessionProp(series->ModelActors[slot]);
        }
    }
    for (int type : { RightView, LeftView }) {
        if (created[type]) {
            add(type, UpperSlot);
            add(type, LowerSlot);
        }
    }
    if (created[RelaxedLipView])
        add(RelaxedLipView, RelaxedLipSlot);
    if (created[FullSmileView])
        add(FullSmileView, FullSmileSlot);

    // Grids and light settings go only to new views; existing ones keep theirs.
    for (int type = 0; type < ChildViewTypeCount; ++type) {
        if (!created[type])
            continue;
        for (int grid : { BlackGrid, WhiteGrid })
            if (FGridActors[grid])
                AddSessionProp(type, FGridActors[grid]);
        View(type)->ApplyLightSettings();
    }
    for (int type = 0; type < ChildViewTypeCount; ++type) {
        if (TChild3D1* view = View(type)) {
            const CameraPreset& p = kPresets[type];
            // The last argument is true for every view that existed before this call.
            view->SetCameraView(p.Position[0], p.Position[1], p.Position[2], p.ViewUp[0], p.ViewUp[1], p.ViewUp[2],
                                !created[type]);
        }
    }
    // Placed last: a view that changes size draws at once, so it draws the
    // layout's finished scene, and only once.
    ArrangeViews();
}

// Views whose table entry is not set keep their current bounds.
void TPatData::ArrangeViews()
{
    const ViewBoundsTable table = ComputeViewBounds(FViewLayout, FaceScanViewFlag, HasOnlyFaceScans(),
                                                    ViewAreaRect.x(), ViewAreaRect.y(), ViewAreaRect.width(),
                                                    ViewAreaRect.height());
    for (int type = 0; type < ChildViewTypeCount; ++type) {
        TChild3D1* view = View(type);
        const ViewBounds& b = table[type];
        if (view && b.Set)
            view->SetBounds(b.Left, b.Top, b.Width, b.Height);
    }
}

// Out-of-range slots are ignored. For every series the actor in the slot is added to view 3D when
// the series is shown and removed otherwise, whatever visible says.
void TPatData::SetModelVisibility(int slot, bool visible)
{
    if (slot < 0 || slot >= SeriesModelSlotCount)
        return;
    for (const auto& entry : FSeriesMap) {
        TSeriesData* series = entry.second;
        vtkLODActor* actor = series->ModelActors[slot];
        if (!actor)
            continue;
        if (TChild3D1* view = View(View3D)) {
            if (series->IsShown())
                view->AddSessionProp(actor);
            else
                view->RemoveSessionProp(actor);
        }
        // Loaded slots follow visible directly, and so do their cuts; the cap follows only when
        // CapFlag is nonzero.
        if (slot < LoadedSlotCount) {
            actor->SetVisibility(visible);
            series->SetCutVisibility(slot, visible, CapFlag != 0);
            continue;
        }
        // For higher slots visible applies only with bit 0 of ModelFlags set; slots 4, 5 and 6 are
        // then recomputed from the active model, their flag bits and the menu checks, so with no
        // main window they all hide.
        if (ModelFlags & 1)
            actor->SetVisibility(visible);
        const bool postMax = SessionMainWindow && SessionMainWindow->ShowPostMaxChecked();
        const bool postMan = SessionMainWindow && SessionMainWindow->ShowPostManChecked();
        const bool genioplasty = SessionMainWindow && SessionMainWindow->ShowGenioplastyChecked();
        if (vtkLODActor* a = series->ModelActors[4])
            a->SetVisibility(ActiveModel == 0 && (ModelFlags & 4) && postMax);
        if (vtkLODActor* a = series->ModelActors[6])
            a->SetVisibility(ActiveModel == 1 && (ModelFlags2 & 4) && postMan);
        if (vtkLODActor* a = series->ModelActors[5])
            a->SetVisibility(ActiveModel == 1 && (ModelFlags2 & 2) && genioplasty);
    }
}

// Covers view types 0 to 4; the face views are left out.
vtkSmartPointer<vtkRenderWindowCollection> TPatData::CollectRenderWindows()
{
    auto windows = vtkSmartPointer<vtkRenderWindowCollection>::New();
    for (int type = View3D; type <= LeftView; ++type)
        if (TChild3D1* view = View(type))
            windows->AddItem(view->RenderWindow());
    return windows;
}

// Only view 3D and the two occlusal views are reset.
void TPatData::ResetClippingRanges()
{
    for (int type = View3D; type <= LowerOcclusalView; ++type)
        if (TChild3D1* view = View(type))
            view->ResetClippingRange();
}

void TPatData::RenderAllViews()
{
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->Invalidate();
}

// Unlike SetBackgroundColor, this does not store the colour, so ReapplyBackgroundColor and
// SetViewLayout still use the stored one.
void TPatData::ApplyBackgroundColor(TColor color)
{
    for (int type : { 1, 2, 0, 3, 4, 5, 6 })
        if (TChild3D1* view = View(type))
            view->SetBackgroundColor(color);
}

void TPatData::ReapplyBackgroundColor()
{
    ApplyBackgroundColor(BackgroundColor);
}

// The value is stored even with no views, so SetViewLayout passes it on to views it creates later;
// the other setters below do the same.
void TPatData::SetDesiredUpdateRate(int rate)
{
    DesiredUpdateRate = rate;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->Interactor()->SetDesiredUpdateRate(static_cast<double>(rate));
}

void TPatData::SetLightBrightness(int percent)
{
    // Stored as a fraction: 80 percent gives 0.8.
    LightBrightness = percent * 0.01;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->ApplyLightSettings();
}

void TPatData::SetLightSource(int lightMode)
{
    LightSource = lightMode;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->ApplyLightSettings();
}

void TPatData::SetBackgroundColor(TColor color)
{
    BackgroundColor = color;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->SetBackgroundColor(color);
}

void TPatData::SetStereoRendering(bool on)
{
    Stereo = on;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->SetStereoRendering(on);
}

void TPatData::SetRenderWindowSwitch(bool on)
{
    RenderWindowSwitch = on;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->SetRenderWindowSwitch(on);
}

void TPatData::SetEyeAngle(double degrees)
{
    EyeAngle = degrees;
    for (int type = 0; type < ChildViewTypeCount; ++type)
        if (TChild3D1* view = View(type))
            view->SetEyeAngle(degrees);
}

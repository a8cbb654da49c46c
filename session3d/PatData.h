#pragma once
// The open patient's 3D session: the patient directory and its "File.INI",
// the series on show with its VTK pipelines, the up to seven view windows
// that show it, the view settings those windows read, and the half-cut and
// grid-overlay state. GUI thread only.
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include <vtkSmartPointer.h>

#include "SessionTypes.h"
#include "common/vtkMTimeCachingPipeline.h"
#include "platform/DateTime.h"

class SlotLoadWork;
class TChild3D1;
class TPatientINI;
class TSeriesData;
class vtkActor2D;
class vtkImplicitPlaneWidget2;
class vtkMatrix4x4;
class vtkPlane;
class vtkProp;
class vtkRenderWindowCollection;
class vtkTransform;
namespace zelutil {
class ProgressCallback;
}

class TPatData : public QObject {
    Q_OBJECT

public:
    // owner: the main window (QObject parent). Reads "File.INI" and chooses
    // the series to show (ResolveSeriesDate); day number 1 asks for the newest.
    TPatData(QObject* owner, const std::string& patientDirectory, platform::TDateTime seriesDate);
    ~TPatData() override;

    // Loads the current series and lays out the default views.
    void LoadCurrentSeries(zelutil::ProgressCallback* progress);
    // Builds the pipelines of slots 0 to 3 of a series.
    void LoadSeriesModels(TSeriesData* series, zelutil::ProgressCallback* progress);
    void ComputeModelScale();

    // Layouts and broadcasts to the views.
    void SetViewLayout(ViewLayout layout);
    void ArrangeViews();
    void SetModelVisibility(int slot, bool visible);
    vtkSmartPointer<vtkRenderWindowCollection> CollectRenderWindows();
    void ResetClippingRanges();
    void RenderAllViews();
    void ApplyBackgroundColor(TColor color);
    void ReapplyBackgroundColor();
    void SetDesiredUpdateRate(int rate);
    void SetLightBrightness(int percent);
    void SetLightSource(int lightMode);
    void SetBackgroundColor(TColor color);
    void SetStereoRendering(bool on);
    void SetRenderWindowSwitch(bool on);
    void SetEyeAngle(double degrees);

    // Half cut, grids and the small operations.
    void SetHalfCut(bool remove, int side);
    void ApplyHalfCut(int mode, int side);
    void ShowHalfTool(bool on);
    // While the half-plane tool is shown, it moves into the view that becomes
    // active, so that the plane can be dragged there.
    void HandHalfToolTo(TChild3D1* view);
    void ShowGrid(int gridType, bool on);
    void UpdateGridOverlay(int width, int height);
    void ShowCursorCross(bool visible);
    void SetFaceScanOpacity(int slot, double opacity);
    bool ModelFileExists(int modelType);
    bool HasOnlyFaceScans();
    void NudgeModels(TSeriesData* series, int axis, double delta);
    void StoreMovedModelPositions();

    // Reads for the view windows and the main window.
    const std::string& PatientDirectory() const { return FPatientDirectory; }
    TPatientINI* PatientIni() const { return FPatientINI.get(); }
    TSeriesData* CurrentSeries() const { return FCurrentSeries; }
    const std::map<platform::TDateTime, TSeriesData*>& SeriesMap() const { return FSeriesMap; }
    platform::TDateTime SeriesDate() const { return FSeriesDate; }
    TChild3D1* View(int type) const;
    ViewLayout GetViewLayout() const { return FViewLayout; }
    double ModelScale() const { return FModelScale; }
    int CurrentGrid() const { return FCurrentGrid; }
    vtkActor2D* GridActor(int gridType) const;
    vtkTransform* GridTransform(int gridType) const;
    vtkActor2D* CursorCrossActor() const;
    vtkPlane* HalfPlane() const;
    vtkImplicitPlaneWidget2* HalfPlaneWidget() const;
    // The window that has the focus frame; null when none.
    TChild3D1* ActiveView() const;
    // Called by a view window when it becomes the active one.
    void SetActiveView(TChild3D1* view);
    // What could not be loaded, for one message after the load; empty when all was read.
    std::string LoadErrors() const;

    // Active model (0 upper, 1 lower, 2 full smile, 3 relaxed lip) and flags.
    int ActiveModel = 0;
    int ModelFlags = 0;
    int ModelFlags2 = 0;
    // View settings; the defaults are the program's.
    int DesiredUpdateRate = 0;
    double LightBrightness = 1.0;
    double ModelGreyLevel = 0.73;
    double SecondGreyLevel = 0.77;
    int LightSource = 2;
    TColor BackgroundColor = 0;
    int LightElevation = 10;
    int LightAzimuth = -15;
    bool Stereo = false;
    bool RenderWindowSwitch = false;
    double EyeAngle = 2.0;
    // Modes that only the constructor sets.
    unsigned char MoveMode = 0;
    int JawSelector = 0;
    int CapFlag = 0;
    int CursorCrossFlag = 0;
    bool FaceScanViewFlag = false;
    double MovedModelPositions[2][3] = {};
    double MovedModelOrientations[2][3] = {};

private:
    void FinishSlot(TSeriesData* series, SlotLoadWork& work, zelutil::ProgressCallback* progress);
    TChild3D1* CreateView(int type);
    void AddSessionProp(int viewType, vtkProp* prop);
    void RemoveSessionProp(int viewType, vtkProp* prop);
    vtkPlane* EnsureHalfPlane(double nx);
    void BuildGrid(int gridType);

    // Armed first in the destructor; collection resumes when it goes.
    vtkDelayedDeferGarbageCollection FDeferral;
    std::string FPatientDirectory;
    std::unique_ptr<TPatientINI> FPatientINI;
    QPointer<TChild3D1> FViews[ChildViewTypeCount];
    QPointer<TChild3D1> FActiveView;
    ViewLayout FViewLayout = DefaultViews;
    TSeriesData* FCurrentSeries = nullptr;
    std::map<platform::TDateTime, TSeriesData*> FSeriesMap;
    platform::TDateTime FSeriesDate = 0;
    double FModelScale = 0.3;
    vtkSmartPointer<vtkActor2D> FCursorCrossActor;
    vtkSmartPointer<vtkPlane> FHalfPlane;
    vtkSmartPointer<vtkImplicitPlaneWidget2> FHalfPlaneWidget;
    vtkSmartPointer<vtkActor2D> FGridActors[GridTypeCount];
    int FCurrentGrid = NoGrid;
    vtkSmartPointer<vtkTransform> FGridTransforms[GridTypeCount];
};

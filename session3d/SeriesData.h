#pragma once
// The display record of one dated model series: its date, whether it is
// shown, and per model slot the file names, the pipeline (read mesh,
// cleaning, filter chain, normals, mapper) and the actors.
#include <memory>
#include <string>

#include <vtkSmartPointer.h>

#include "NameTables.h"
#include "SessionTypes.h"
#include "platform/DateTime.h"

class vtkLODActor;
class vtkPolyData;
class vtkPolyDataAlgorithm;
class vtkPolyDataFilterSet;

class TSeriesData {
public:
    explicit TSeriesData(platform::TDateTime date);
    ~TSeriesData();
    TSeriesData(const TSeriesData&) = delete;
    TSeriesData& operator=(const TSeriesData&) = delete;

    platform::TDateTime GetDate() const { return Date; }
    bool IsShown() const { return Shown; }
    void SetShown(bool shown);
    // The slot's section outline, and with withCap its cap, follow visible
    // while they show a half cut; without their mappers (no cut) they stay
    // hidden.
    void SetCutVisibility(int slot, bool visible, bool withCap);

    platform::TDateTime Date;
    bool Shown = false;
    double ModelScale = 5.0;
    std::unique_ptr<COCRDataConfig> DataConfig;

    vtkSmartPointer<vtkLODActor> ModelActors[SeriesModelSlotCount];
    vtkSmartPointer<vtkLODActor> SectionActors[LoadedSlotCount];
    vtkSmartPointer<vtkLODActor> CapActors[LoadedSlotCount];
    // Never filled; the main window re-applies the model material to any that exist.
    vtkSmartPointer<vtkLODActor> ExtraActors[3];
    // Moved-model actors, three per jaw; never filled in this program.
    vtkSmartPointer<vtkLODActor> MovedModelActors[2][3];

    std::string StampedFileNames[LoadedSlotCount];
    std::string PlainFileNames[LoadedSlotCount];

    vtkSmartPointer<vtkPolyDataAlgorithm> CleaningFilters[SeriesModelSlotCount];
    vtkSmartPointer<vtkPolyDataAlgorithm> NormalsFilters[SeriesModelSlotCount];
    vtkSmartPointer<vtkPolyDataAlgorithm> ClipFilters[7];
    vtkSmartPointer<vtkPolyDataFilterSet> FilterChains[SeriesModelSlotCount];
    vtkSmartPointer<vtkPolyData> LoadedMeshes[SeriesModelSlotCount];
    vtkSmartPointer<vtkPolyData> MeshCopies[SeriesModelSlotCount];

    // Why a model of the series could not be shown, one line per model; empty
    // when every model found was read.
    std::string LoadErrors;
};

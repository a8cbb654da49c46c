// Loading the models of a series into their pipelines.
#include "PatData.h"

#include <exception>

#include <vtkCleanPolyData.h>
#include <vtkImageData.h>
#include <vtkLODActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include "SeriesData.h"
#include "SeriesFiles.h"
#include "common/ModelTexture.h"
#include "common/PreviewScene.h"
#include "common/vtkPolyDataFilterSet.h"
#include "general/ProgressCallback.h"
#include "platform/FileNames.h"

namespace {
void NoteLoadError(TSeriesData* series, const std::string& text)
{
    series->LoadErrors += text + "\n";
}
} // namespace

void TPatData::LoadSeriesModels(TSeriesData* series, zelutil::ProgressCallback* progress)
{
    if (!series)
        return;
    for (int slot = 0; slot < LoadedSlotCount; ++slot) {
        zelutil::LoopProgressCallback step(progress, slot, LoadedSlotCount, false);
        try {
            LoadSlot(series, slot, &step);
        } catch (const std::exception& e) {
            // The rest of the series still loads; the error is told after the load.
            series->ModelActors[slot] = nullptr;
            NoteLoadError(series, "Cannot load the model \"" + series->StampedFileNames[slot] + "\": " + e.what());
        }
    }
    ComputeModelScale();
    series->ModelScale = FModelScale;
}

void TPatData::LoadSlot(TSeriesData* series, int slot, zelutil::ProgressCallback* progress)
{
    const SlotFiles files = ChooseSlotFiles(FPatientDirectory, slot, series->Date);
    progress->Report(0.1, false);
    if (series->ModelActors[slot] || !platform::IsRegularFile(files.Read)) {
        series->StampedFileNames[slot].clear();
        series->PlainFileNames[slot].clear();
        series->ModelActors[slot] = nullptr;
        return;
    }
    series->StampedFileNames[slot] = files.Stamped;
    series->PlainFileNames[slot] = files.Plain;
    if (series->LoadedMeshes[slot])
        series->LoadedMeshes[slot]->Initialize();
    else
        series->LoadedMeshes[slot] = vtkSmartPointer<vtkPolyData>::New();
    if (series->MeshCopies[slot])
        series->MeshCopies[slot]->Initialize();
    else
        series->MeshCopies[slot] = vtkSmartPointer<vtkPolyData>::New();
    vtkPolyData* mesh = series->LoadedMeshes[slot];

    auto image = vtkSmartPointer<vtkImageData>::New();
    const int result = LoadPlyWithTexture(files.Read.c_str(), mesh, image, nullptr);
    if (result == kModelUnreadable) {
        NoteLoadError(series, "Cannot read the model file \"" + files.Read + "\".");
        return;
    }
    vtkSmartPointer<vtkTexture> texture;
    if (result == kModelLoaded)
        texture = MakeLimitedTexture(image);
    progress->Report(0.3, false);

    const bool face = slot >= RelaxedLipSlot;
    if (!face)
        ConvertRgbToVertMarks(mesh);
    series->MeshCopies[slot]->DeepCopy(mesh);
    progress->Report(0.4, false);

    if (face) {
        series->CleaningFilters[slot] = vtkSmartPointer<vtkPolyDataPassThroughFilter>::New();
    } else {
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->PointMergingOn();
        series->CleaningFilters[slot] = clean;
    }
    series->CleaningFilters[slot]->SetInputData(mesh);
    series->CleaningFilters[slot]->Update();
    progress->Report(0.5, false);

    if (!series->FilterChains[slot])
        series->FilterChains[slot] = vtkSmartPointer<vtkPolyDataFilterSet>::New();
    series->FilterChains[slot]->SetInputConnection(series->CleaningFilters[slot]->GetOutputPort());
    series->FilterChains[slot]->Update();

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    if (face)
        normals->SplittingOff();
    normals->SetInputConnection(series->FilterChains[slot]->GetOutputPort());
    normals->Update();
    series->NormalsFilters[slot] = normals;
    progress->Report(0.75, false);

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    // Section outlines lie on the surface they cut; polygons give way to them.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    if (face)
        mapper->ScalarVisibilityOff();
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(2);
    table->SetTableValue(0, 0.7, 0.7, 0.7, 1.0);
    table->SetTableValue(1, 210.0 / 255.0, 142.0 / 255.0, 159.0 / 255.0, 1.0);
    table->Build();
    mapper->SetLookupTable(table);

    if (!series->ModelActors[slot])
        series->ModelActors[slot] = vtkSmartPointer<vtkLODActor>::New();
    vtkLODActor* actor = series->ModelActors[slot];
    actor->SetMapper(mapper);
    if (!face)
        SetActorMaterial(actor);
    if (texture)
        actor->SetTexture(texture);
    vtkProperty* property = actor->GetProperty();
    if (face) {
        property->SetAmbientColor(1, 1, 1);
        property->SetAmbient(1.0);
        property->BackfaceCullingOn();
        actor->VisibilityOff();
    }
    property->SetOpacity(1.0);
    property->SetInterpolationToPhong();
    actor->SetNumberOfCloudPoints(40000);
}

// Loading the models of a series into their pipelines.
#include "PatData.h"

#include <memory>
#include <thread>
#include <vector>

#include <vtkImageData.h>
#include <vtkLODActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include "SeriesData.h"
#include "SeriesFiles.h"
#include "SlotLoadWork.h"
#include "common/ModelTexture.h"
#include "common/PreviewScene.h"
#include "common/vtkPolyDataFilterSet.h"
#include "general/ProgressCallback.h"
#include "platform/FileNames.h"

// Loads the model of each loaded slot that has no actor yet and a regular read file, reporting
// progress slot by slot, then sets the series' model scale from the session's newly computed one.
void TPatData::LoadSeriesModels(TSeriesData* series, zelutil::ProgressCallback* progress)
{
    if (!series)
        return;
    // The data work of every present slot starts at once, each on a thread of
    // its own; the slots are then finished here in order.
    std::vector<std::unique_ptr<SlotLoadWork>> work(LoadedSlotCount);
    // Each thread runs on a work object owned by the work vector, which lives until the threads
    // are joined below.
    std::vector<std::thread> threads;
    for (int slot = 0; slot < LoadedSlotCount; ++slot) {
        SlotFiles files = ChooseSlotFiles(FPatientDirectory, slot, series->Date);
        if (series->ModelActors[slot] || !platform::IsRegularFile(files.Read))
            continue;
        work[slot] = std::make_unique<SlotLoadWork>(slot, std::move(files), series->FilterChains[slot]);
        threads.emplace_back(&SlotLoadWork::Run, work[slot].get());
    }
    for (int slot = 0; slot < LoadedSlotCount; ++slot) {
        // Each slot gets its own share of the progress; the fractions reported here and in
        // FinishSlot (0.1, 0.3, 0.4, 0.5, 0.75) run within that share.
        zelutil::LoopProgressCallback step(progress, slot, LoadedSlotCount, false);
        step.Report(0.1, false);
        // A slot that started no work ends with empty file names and no actor.
        if (!work[slot]) {
            series->StampedFileNames[slot].clear();
            series->PlainFileNames[slot].clear();
            series->ModelActors[slot] = nullptr;
            continue;
        }
        // Later slots may still be working while this one is finished, so their data work overlaps
        // this slot's pipeline setup.
        FinishSlot(series, *work[slot], &step);
    }
    // All threads are joined before the work objects they use are destroyed on return.
    for (std::thread& thread : threads)
        thread.join();
    ComputeModelScale();
    series->ModelScale = FModelScale;
}

void TPatData::FinishSlot(TSeriesData* series, SlotLoadWork& work, zelutil::ProgressCallback* progress)
{
    const int slot = work.Slot;
    series->StampedFileNames[slot] = work.Files.Stamped;
    series->PlainFileNames[slot] = work.Files.Plain;
    // Blocks until the worker has read the file, so Result holds the read outcome.
    work.WaitFor(SlotLoadWork::Read);
    if (work.Result == kModelUnreadable) {
        work.WaitFor(SlotLoadWork::Done);
        series->LoadErrors += "Cannot read the model file \"" + work.Files.Read + "\".\n";
        return;
    }
    vtkSmartPointer<vtkTexture> texture;
    // The texture is built from the read image here while the worker goes on copying and cleaning
    // the mesh; any other result leaves the actor untextured.
    if (work.Result == kModelLoaded)
        texture = MakeLimitedTexture(work.Image);
    progress->Report(0.3, false);
    work.WaitFor(SlotLoadWork::Copied);
    progress->Report(0.4, false);
    work.WaitFor(SlotLoadWork::Cleaned);
    progress->Report(0.5, false);
    work.WaitFor(SlotLoadWork::Done);
    // A worker error or a missing normals filter leaves the slot's pipeline fields and actor as
    // they were; only the file names have been set.
    if (!work.Error.empty() || !work.Normals) {
        // The rest of the series still loads; the error is told after the load.
        series->LoadErrors += "Cannot load the model \"" + work.Files.Read + "\": " + work.Error + "\n";
        return;
    }
    series->LoadedMeshes[slot] = work.Mesh;
    series->MeshCopies[slot] = work.Copy;
    series->CleaningFilters[slot] = work.Cleaning;
    series->FilterChains[slot] = work.Chain;
    series->NormalsFilters[slot] = work.Normals;
    progress->Report(0.75, false);

    // Slots 2 and 3 hold face scans; they show their texture with scalar colouring off and are lit
    // by full white ambient light.
    const bool face = slot >= RelaxedLipSlot;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(work.Normals->GetOutputPort());
    // Section outlines lie on the surface they cut; polygons give way to them.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    if (face)
        mapper->ScalarVisibilityOff();
    // With the mapper's default scalar range of 0 to 1, scalar 0 maps to the grey entry and 1 to
    // the pink one.
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(2);
    table->SetTableValue(0, 0.7, 0.7, 0.7, 1.0);
    table->SetTableValue(1, 210.0 / 255.0, 142.0 / 255.0, 159.0 / 255.0, 1.0);
    table->Build();
    mapper->SetLookupTable(table);

    // An actor already in the slot is kept and given the new mapper.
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
    // The LOD actor uses a point cloud of this many points as one of its lower levels of detail.
    actor->SetNumberOfCloudPoints(40000);
}

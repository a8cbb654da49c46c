/*
 * A caching executive answers ComputePipelineMTime from its stored time while its CachingCount is
 * above zero and the call uses the same information vectors that filled the cache.
 * vtkEnableMTimeCaching walks from render windows or renderers through props, mappers, textures
 * and LOD filters to their executives. It then goes upstream through each input's producer,
 * raising the count of every caching executive once. Its destructor lowers the counts again and
 * drops the cache when a count reaches zero. vtkDeferGarbageCollection pairs one push of deferred
 * collection with one pop.
 */
#include "vtkMTimeCachingPipeline.h"

#include <vtkAbstractVolumeMapper.h>
#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkAlgorithm.h>
#include <vtkAssembly.h>
#include <vtkCollection.h>
#include <vtkGarbageCollector.h>
#include <vtkInformation.h>
#include <vtkInformationExecutivePortKey.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkMapper.h>
#include <vtkMapper2D.h>
#include <vtkMapperCollection.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkProp3DCollection.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkQuadricClustering.h>
#include <vtkQuadricLODActor.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowCollection.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTexture.h>
#include <vtkVolume.h>

vtkObjectFactoryNewMacro(vtkMTimeCachingPipeline);

namespace {
// vtkLODProp3D names its levels only by id and keeps the table of them to
// itself; this reads that table, so every level's mapper and texture are found.
struct LODProp3DEntries : vtkLODProp3D {
    // A pointer to a protected member, formed inside the derived struct, may be applied to any
    // vtkLODProp3D, so no LODProp3DEntries object is ever made.
    static const vtkLODProp3DEntry* Get(vtkLODProp3D* prop, int& count)
    {
        count = prop->*(&LODProp3DEntries::NumberOfEntries);
        return prop->*(&LODProp3DEntries::LODs);
    }
};
}

int vtkMTimeCachingPipeline::ComputePipelineMTime(vtkInformation* request,
    vtkInformationVector** inInfoVec, vtkInformationVector* outInfoVec, int requestFromOutputPort,
    vtkMTimeType* mtime)
{
    // The cache is matched only by the addresses of the information vectors. A hit with a null
    // mtime still returns 1.
    if (CachingCount > 0 && CacheValid && inInfoVec == CachedInputVectors
        && outInfoVec == CachedOutputVector) {
        if (mtime) {
            *mtime = this->PipelineMTime;
        }
        return 1;
    }
    const int result = this->Superclass::ComputePipelineMTime(
        request, inInfoVec, outInfoVec, requestFromOutputPort, mtime);
    // A failed computation, or one made while no scope holds this executive, leaves the cache
    // invalid, so the next call recomputes.
    if (result && CachingCount > 0) {
        CachedInputVectors = inInfoVec;
        CachedOutputVector = outInfoVec;
        CacheValid = true;
    } else {
        CacheValid = false;
    }
    return result;
}

void vtkMTimeCachingPipeline::InstallAsDefaultExecutive()
{
    // Each algorithm created without an executive is given a new instance of this prototype's
    // class.
    vtkNew<vtkMTimeCachingPipeline> prototype;
    vtkAlgorithm::SetDefaultExecutivePrototype(prototype);
}

vtkEnableMTimeCaching::vtkEnableMTimeCaching(vtkRenderWindowCollection* windows)
{
    // Enter rejects null, so a null collection enables nothing. It also records the collection, as
    // it does for renderers and props.
    if (!Enter(windows)) {
        return;
    }
    vtkCollectionSimpleIterator it;
    windows->InitTraversal(it);
    while (vtkRenderWindow* window = windows->GetNextRenderWindow(it)) {
        WalkRenderers(window->GetRenderers());
    }
}

vtkEnableMTimeCaching::vtkEnableMTimeCaching(vtkRendererCollection* renderers)
{
    WalkRenderers(renderers);
}

vtkEnableMTimeCaching::~vtkEnableMTimeCaching()
{
    // The weak pointer is null for an executive deleted during the scope. The zero check keeps the
    // count from wrapping below zero.
    for (auto& entry : Pipelines) {
        vtkMTimeCachingPipeline* pipeline = entry.second.GetPointer();
        if (!pipeline || pipeline->CachingCount == 0) {
            continue;
        }
        // When the last scope holding it ends, the stored time is dropped, so a later scope starts
        // with a fresh computation.
        if (--pipeline->CachingCount == 0) {
            pipeline->CacheValid = false;
        }
    }
}

bool vtkEnableMTimeCaching::Enter(vtkObjectBase* object)
{
    // Each object is walked once per scope, so each caching executive is counted at most once here
    // and decremented once in the destructor.
    return object && Visited.insert(object).second;
}

void vtkEnableMTimeCaching::WalkRenderers(vtkRendererCollection* renderers)
{
    if (!Enter(renderers)) {
        return;
    }
    vtkCollectionSimpleIterator it;
    renderers->InitTraversal(it);
    while (vtkRenderer* renderer = renderers->GetNextRenderer(it)) {
        WalkProps(renderer->GetViewProps(), true);
    }
}

void vtkEnableMTimeCaching::WalkProps(vtkPropCollection* props, bool enter)
{
    // Temporary collections are not entered. One freed after use could have its address reused by
    // the next, which Visited would then wrongly reject.
    if (!props || (enter && !Enter(props))) {
        return;
    }
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp* prop = props->GetNextProp(it)) {
        WalkProp(prop);
    }
}

void vtkEnableMTimeCaching::WalkProp(vtkProp* prop)
{
    if (!Enter(prop)) {
        return;
    }
    // Composite props (LOD props among them) report the actors and volumes they draw.
    vtkNew<vtkPropCollection> drawn;
    // A plain actor reports itself here, and Enter then keeps it from being walked twice.
    prop->GetActors(drawn);
    prop->GetActors2D(drawn);
    prop->GetVolumes(drawn);
    WalkProps(drawn, false);

    if (auto* actor2D = vtkActor2D::SafeDownCast(prop)) {
        WalkAlgorithm(actor2D->GetMapper());
    }
    if (auto* assembly = vtkAssembly::SafeDownCast(prop)) {
        WalkProps(assembly->GetParts(), true);
    }
    if (auto* actor = vtkActor::SafeDownCast(prop)) {
        WalkAlgorithm(actor->GetMapper());
        WalkAlgorithm(actor->GetTexture());
        if (auto* lod = vtkLODActor::SafeDownCast(prop)) {
            WalkAlgorithm(lod->GetLowResFilter());
            WalkAlgorithm(lod->GetMediumResFilter());
            WalkAlgorithms(lod->GetLODMappers());
        }
        if (auto* quadric = vtkQuadricLODActor::SafeDownCast(prop)) {
            WalkAlgorithm(quadric->GetLODFilter());
        }
    }
    if (auto* lodProp = vtkLODProp3D::SafeDownCast(prop)) {
        int count = 0;
        const vtkLODProp3DEntry* entries = LODProp3DEntries::Get(lodProp, count);
        for (int i = 0; entries && i < count; ++i) {
            if (entries[i].ID == -1 || !entries[i].Prop3D) { // a free slot
                continue;
            }
            WalkAlgorithm(lodProp->GetLODMapper(entries[i].ID));
            if (auto* lodActor = vtkActor::SafeDownCast(entries[i].Prop3D)) {
                WalkAlgorithm(lodActor->GetTexture());
            }
        }
    }
    if (auto* volume = vtkVolume::SafeDownCast(prop)) {
        WalkAlgorithm(volume->GetMapper());
    }
    if (auto* propAssembly = vtkPropAssembly::SafeDownCast(prop)) {
        WalkProps(propAssembly->GetParts(), true);
    }
}

void vtkEnableMTimeCaching::WalkAlgorithms(vtkCollection* algorithms)
{
    if (!Enter(algorithms)) {
        return;
    }
    vtkCollectionSimpleIterator it;
    algorithms->InitTraversal(it);
    while (vtkObject* item = algorithms->GetNextItemAsObject(it)) {
        WalkAlgorithm(vtkAlgorithm::SafeDownCast(item));
    }
}

void vtkEnableMTimeCaching::WalkAlgorithm(vtkAlgorithm* algorithm)
{
    if (!Enter(algorithm)) {
        return;
    }
    WalkExecutive(algorithm->GetExecutive());
}

void vtkEnableMTimeCaching::WalkExecutive(vtkExecutive* executive)
{
    if (!Enter(executive)) {
        return;
    }
    if (auto* pipeline = vtkMTimeCachingPipeline::SafeDownCast(executive)) {
        ++pipeline->CachingCount;
        Pipelines.emplace(pipeline, pipeline);
    }
    vtkAlgorithm* algorithm = executive->GetAlgorithm();
    if (!algorithm) {
        return;
    }
    // The walk goes upstream: each input connection's producer executive is read from the PRODUCER
    // key, and a missing producer ends the branch through Enter.
    for (int port = 0; port < algorithm->GetNumberOfInputPorts(); ++port) {
        const int connections = algorithm->GetNumberOfInputConnections(port);
        for (int i = 0; i < connections; ++i) {
            vtkInformation* info = executive->GetInputInformation(port, i);
            vtkExecutive* producer = nullptr;
            int producerPort = 0;
            if (info) {
                vtkExecutive::PRODUCER()->Get(info, producer, producerPort);
            }
            WalkExecutive(producer);
        }
    }
}

vtkDeferGarbageCollection::vtkDeferGarbageCollection(bool deferNow)
{
    if (deferNow) {
        Defer();
    }
}

vtkDeferGarbageCollection::~vtkDeferGarbageCollection()
{
    Release();
}

void vtkDeferGarbageCollection::Defer()
{
    // Only the first Defer pushes, and Release pops only what was pushed, so the destructor does
    // nothing after an explicit Release.
    if (!Deferred) {
        vtkGarbageCollector::DeferredCollectionPush();
        Deferred = true;
    }
}

void vtkDeferGarbageCollection::Release()
{
    if (Deferred) {
        vtkGarbageCollector::DeferredCollectionPop();
        Deferred = false;
    }
}

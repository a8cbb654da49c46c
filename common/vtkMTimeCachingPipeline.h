#pragma once
// Modified-time caching: an executive that can answer pipeline modified-time
// requests from a stored value while a caching scope holds it, the scope that
// switches caching on for everything feeding a set of renderers, and scopes
// around VTK's deferred garbage collection.
#include <map>
#include <set>

#include <vtkCompositeDataPipeline.h>
#include <vtkWeakPointer.h>

class vtkAlgorithm;
class vtkCollection;
class vtkExecutive;
class vtkObjectBase;
class vtkProp;
class vtkPropCollection;
class vtkRenderWindowCollection;
class vtkRendererCollection;

// VTK 9.1 gives every algorithm a vtkCompositeDataPipeline by default, so the
// caching executive derives from that to keep the default pipeline behaviour.
class vtkMTimeCachingPipeline : public vtkCompositeDataPipeline {
public:
    static vtkMTimeCachingPipeline* New();
    vtkTypeMacro(vtkMTimeCachingPipeline, vtkCompositeDataPipeline);

    // Returns the stored pipeline time while caching is on and the cache was
    // filled by a call with the same information vectors; else recomputes.
    int ComputePipelineMTime(vtkInformation* request, vtkInformationVector** inInfoVec,
        vtkInformationVector* outInfoVec, int requestFromOutputPort,
        vtkMTimeType* mtime) override;

    unsigned int GetCachingCount() const { return CachingCount; }
    bool GetCacheValid() const { return CacheValid; }

    // Makes every algorithm created from now on without an explicit executive
    // get a caching executive (VTK's default executive prototype).
    static void InstallAsDefaultExecutive();

protected:
    vtkMTimeCachingPipeline() = default;
    ~vtkMTimeCachingPipeline() override = default;

private:
    friend class vtkEnableMTimeCaching;

    unsigned int CachingCount = 0;
    bool CacheValid = false;
    vtkInformationVector** CachedInputVectors = nullptr;
    vtkInformationVector* CachedOutputVector = nullptr;

    vtkMTimeCachingPipeline(const vtkMTimeCachingPipeline&) = delete;
    void operator=(const vtkMTimeCachingPipeline&) = delete;
};

// Local scope object: switches caching on for every caching executive that feeds
// the given render windows or renderers, and off again when it ends. Scopes nest.
class vtkEnableMTimeCaching {
public:
    explicit vtkEnableMTimeCaching(vtkRenderWindowCollection* windows);
    explicit vtkEnableMTimeCaching(vtkRendererCollection* renderers);
    ~vtkEnableMTimeCaching();

    vtkEnableMTimeCaching(const vtkEnableMTimeCaching&) = delete;
    vtkEnableMTimeCaching& operator=(const vtkEnableMTimeCaching&) = delete;

private:
    bool Enter(vtkObjectBase* object);
    void WalkRenderers(vtkRendererCollection* renderers);
    void WalkProps(vtkPropCollection* props, bool enter);
    void WalkProp(vtkProp* prop);
    void WalkAlgorithms(vtkCollection* algorithms);
    void WalkAlgorithm(vtkAlgorithm* algorithm);
    void WalkExecutive(vtkExecutive* executive);

    // Keyed by the address at insertion, so an executive deleted during the
    // scope cannot reorder the container; its weak pointer is then null.
    std::map<const void*, vtkWeakPointer<vtkMTimeCachingPipeline>> Pipelines;
    std::set<vtkObjectBase*> Visited;
};

// Pushes at most one deferral on VTK's garbage collector and pops only that one.
class vtkDeferGarbageCollection {
public:
    explicit vtkDeferGarbageCollection(bool deferNow);
    virtual ~vtkDeferGarbageCollection();

    void Defer();
    void Release();
    bool IsDeferred() const { return Deferred; }

    vtkDeferGarbageCollection(const vtkDeferGarbageCollection&) = delete;
    vtkDeferGarbageCollection& operator=(const vtkDeferGarbageCollection&) = delete;

private:
    bool Deferred = false;
};

// A member of an owner whose destructor calls Defer first: collection stays
// deferred while the owner releases its objects and resumes with the member.
class vtkDelayedDeferGarbageCollection : public vtkDeferGarbageCollection {
public:
    vtkDelayedDeferGarbageCollection() : vtkDeferGarbageCollection(false) {}
};

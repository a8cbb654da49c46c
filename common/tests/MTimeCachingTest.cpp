/*
 * Tests scoped caching of the pipeline modified time. A vtkEnableMTimeCaching built from renderer
 * collections raises the caching count on the executives of the props' mappers and textures and on
 * their upstream filters and sources, and lowers it again when the scope ends. While a count is
 * held, a vtkMTimeCachingPipeline answers ComputePipelineMTime for one output vector from a cache
 * instead of asking upstream, so modifications made inside the scope stay unseen until it ends.
 * Scene builds the chain the tests share, and CountingSource's counters show when the cache was
 * used. Later tests cover the interactor, rendering, wheel notches from Qt events and deferred
 * garbage collection.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QVTKInteractorAdapter.h>
#include <QWheelEvent>
#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkCallbackCommand.h>
#include <vtkGarbageCollector.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkImageProperty.h>
#include <vtkImageSliceMapper.h>
#include <vtkLODProp3D.h>
#include <vtkProperty.h>
#include <vtkTexture.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkWeakPointer.h>

#include "MeshFixtures.h"
#include "graphics/vtkZELRenderWindowInteractor.h"
#include "graphics/vtkZELRenderWindows.h"
#include "vtkMTimeCachingPipeline.h"
#include "vtkPolyDataFilterSet.h"
#include "vtkZELFactory.h"

namespace {
// A source that counts how often its modified time is asked for and how often it runs.
class CountingSource : public vtkPolyDataAlgorithm {
public:
    static CountingSource* New();
    vtkTypeMacro(CountingSource, vtkPolyDataAlgorithm);
    int MTimeRequests = 0;
    int Executions = 0;
    // Each call is counted, so a test can tell whether an update reached the source for its time
    // or was answered from a cache.
    vtkMTimeType GetMTime() override
    {
        ++MTimeRequests;
        return Superclass::GetMTime();
    }

protected:
    // With no input ports the source starts the pipeline, so RequestData must build its output
    // itself.
    CountingSource() { this->SetNumberOfInputPorts(0); }
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* out) override
    {
        ++Executions;
        // Every run yields the same square from MeshFixtures, so only the counters change between
        // runs.
        vtkPolyData::GetData(out, 0)->ShallowCopy(MakeSquare(0));
        return 1;
    }
};
vtkStandardNewMacro(CountingSource);

// Returns null when the algorithm's executive is of another type, as SafeDownCast does.
vtkMTimeCachingPipeline* CachingExecutive(vtkAlgorithm* algorithm)
{
    return vtkMTimeCachingPipeline::SafeDownCast(algorithm->GetExecutive());
}

// source -> pass-through -> mapper -> actor -> renderer, all on caching executives.
struct Scene {
    Scene()
    {
        // Registered before any object below is made, so that each of them is created through the
        // factory.
        RegisterZELFactory();
        source = vtkSmartPointer<CountingSource>::New();
        filter = vtkSmartPointer<vtkPolyDataPassThroughFilter>::New();
        mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        actor = vtkSmartPointer<vtkActor>::New();
        filter->SetInputConnection(source->GetOutputPort());
        mapper->SetInputConnection(filter->GetOutputPort());
        actor->SetMapper(mapper);
        renderer->AddActor(actor);
        renderers->AddItem(renderer);
    }
    vtkSmartPointer<CountingSource> source;
    vtkSmartPointer<vtkPolyDataPassThroughFilter> filter;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    // vtkNew members are built before the constructor body runs, so the renderer and the
    // collection already exist when they are filled.
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkRendererCollection> renderers;
};
}

TEST(MTimeCachingTest, ScopeFreezesThePipelineTimeUntilItEnds)
{
    Scene scene;
    auto* mapperExec = CachingExecutive(scene.mapper);
    auto* sourceExec = CachingExecutive(scene.source);
    ASSERT_NE(mapperExec, nullptr);
    ASSERT_NE(sourceExec, nullptr);

    // Outside a scope every update asks upstream again.
    scene.mapper->Update();
    int requests = scene.source->MTimeRequests;
    scene.mapper->Update();
    EXPECT_GT(scene.source->MTimeRequests, requests);
    // Without a scope the executive never marks its cache valid.
    EXPECT_FALSE(mapperExec->GetCacheValid());

    {
        // The scope walks the renderers and raises the count by one on every executive of the
        // chain, from the mapper up to the source.
        vtkEnableMTimeCaching caching(scene.renderers.GetPointer());
        EXPECT_EQ(mapperExec->GetCachingCount(), 1u);
        EXPECT_EQ(CachingExecutive(scene.filter)->GetCachingCount(), 1u);
        EXPECT_EQ(sourceExec->GetCachingCount(), 1u);
        scene.mapper->Update();
        EXPECT_TRUE(mapperExec->GetCacheValid());
        requests = scene.source->MTimeRequests;
        const int executions = scene.source->Executions;
        scene.mapper->Update();
        // The repeated update is answered from the cache: the source's GetMTime is not called
        // again.
        EXPECT_EQ(scene.source->MTimeRequests, requests);
        // A modification inside the scope is not seen yet.
        scene.source->Modified();
        scene.mapper->Update();
        // Modified raises the source's own time, but the frozen pipeline time hides the change, so
        // the source does not run again.
        EXPECT_EQ(scene.source->Executions, executions);
    }
    // Ending the scope brings the count back to zero and clears the cache on every executive it
    // held.
    EXPECT_EQ(mapperExec->GetCachingCount(), 0u);
    EXPECT_FALSE(mapperExec->GetCacheValid());
    EXPECT_FALSE(sourceExec->GetCacheValid());

    const int executions = scene.source->Executions;
    {
        vtkEnableMTimeCaching caching(scene.renderers.GetPointer());
        scene.mapper->Update();
    }
    // A fresh scope sees the modification made in the earlier one, and the source runs exactly
    // once.
    EXPECT_EQ(scene.source->Executions, executions + 1);
}

TEST(MTimeCachingTest, OtherInformationVectorsRecompute)
{
    Scene scene;
    auto* exec = CachingExecutive(scene.source);
    vtkEnableMTimeCaching caching(scene.renderers.GetPointer());
    vtkNew<vtkInformationVector> other;
    vtkMTimeType mtime = 0;
    struct Step {
        vtkInformationVector* out;
        bool recomputes;
    };
    // The cache belongs to one output vector. The first call fills it and a repeat is answered
    // from it. A call with another vector recomputes and caches for that vector instead, so going
    // back to the executive's own vector recomputes once more.
    for (const Step& step : { Step { exec->GetOutputInformation(), true }, Step { exec->GetOutputInformation(), false },
             Step { other, true }, Step { other, false }, Step { exec->GetOutputInformation(), true } }) {
        const int before = scene.source->MTimeRequests;
        ASSERT_EQ(exec->ComputePipelineMTime(nullptr, exec->GetInputInformation(), step.out, -1, &mtime), 1);
        EXPECT_EQ(scene.source->MTimeRequests > before, step.recomputes);
        // Whether cached or recomputed, the returned time is the one the executive reports as its
        // pipeline time.
        EXPECT_EQ(mtime, exec->GetPipelineMTime());
    }
}

namespace {
// An executive whose pipeline modified time can never be computed.
class FailingExecutive : public vtkStreamingDemandDrivenPipeline {
public:
    static FailingExecutive* New();
    vtkTypeMacro(FailingExecutive, vtkStreamingDemandDrivenPipeline);
    int ComputePipelineMTime(vtkInformation*, vtkInformationVector**, vtkInformationVector*, int,
        vtkMTimeType*) override
    {
        // Returning 0 reports a failure to the caller, whatever the arguments are.
        return 0;
    }
};
vtkStandardNewMacro(FailingExecutive);
}

TEST(MTimeCachingTest, FailedComputationLeavesNoCacheInsideAScope)
{
    Scene scene;
    auto* exec = CachingExecutive(scene.filter);
    vtkEnableMTimeCaching caching(scene.renderers.GetPointer());
    vtkMTimeType mtime = 0;
    // The first call succeeds and fills the cache for the executive's own output vector.
    ASSERT_EQ(exec->ComputePipelineMTime(nullptr, exec->GetInputInformation(),
                  exec->GetOutputInformation(), -1, &mtime),
        1);
    EXPECT_TRUE(exec->GetCacheValid());

    // Its producer fails from now on.  A call with other vectors recomputes,
    // fails and drops the cache, so the original vectors are no longer
    // answered from it either.
    vtkNew<FailingExecutive> failing;
    scene.source->SetExecutive(failing);
    // Connecting again after swapping the executive makes the filter's input come through the
    // failing executive.
    scene.filter->SetInputConnection(scene.source->GetOutputPort());
    vtkNew<vtkInformationVector> other;
    for (vtkInformationVector* out : { other.GetPointer(), exec->GetOutputInformation() }) {
        EXPECT_EQ(exec->ComputePipelineMTime(nullptr, exec->GetInputInformation(), out, -1, &mtime), 0);
        // A failure leaves no valid cache behind, so no later call can be answered from stale
        // data.
        EXPECT_FALSE(exec->GetCacheValid());
    }
}

TEST(MTimeCachingTest, NestedScopesCountAndSharedObjectsAreHeldOnce)
{
    Scene scene;
    // The same mapper drawn by a second actor, and the first actor again inside an assembly.
    vtkNew<vtkActor> twin;
    twin->SetMapper(scene.mapper);
    scene.renderer->AddActor(twin);
    vtkNew<vtkAssembly> assembly;
    assembly->AddPart(scene.actor);
    scene.renderer->AddActor(assembly);
    auto* exec = CachingExecutive(scene.mapper);

    {
        vtkEnableMTimeCaching outer(scene.renderers.GetPointer());
        // The mapper is reached through three props (actor, twin and assembly part), yet its count
        // rises only once per scope.
        EXPECT_EQ(exec->GetCachingCount(), 1u);
        {
            vtkEnableMTimeCaching inner(scene.renderers.GetPointer());
            // Each nested scope adds its own count on top of the outer one.
            EXPECT_EQ(exec->GetCachingCount(), 2u);
            scene.mapper->Update();
        }
        EXPECT_EQ(exec->GetCachingCount(), 1u);
        // The cache filled inside the inner scope survives its end while the outer scope still
        // holds a count.
        EXPECT_TRUE(exec->GetCacheValid());
    }
    EXPECT_EQ(exec->GetCachingCount(), 0u);
    EXPECT_FALSE(exec->GetCacheValid());

    // Null collections of either kind are accepted and hold nothing.
    vtkEnableMTimeCaching none(static_cast<vtkRendererCollection*>(nullptr));
    vtkEnableMTimeCaching noWindows(static_cast<vtkRenderWindowCollection*>(nullptr));
}

TEST(MTimeCachingTest, EveryLevelOfAnLODPropIsHeld)
{
    // The prop hands out its actor levels as actors, but an image level only
    // through the prop itself: every level's mapper and texture are held.
    RegisterZELFactory();
    vtkNew<vtkPolyDataMapper> mappers[2];
    vtkNew<vtkImageSliceMapper> imageMapper;
    vtkNew<vtkTexture> texture;
    vtkNew<vtkProperty> property;
    vtkNew<vtkImageProperty> imageProperty;
    vtkNew<vtkLODProp3D> lod;
    const int first = lod->AddLOD(mappers[0], property, texture, 0.0);
    lod->AddLOD(mappers[1], property, 0.0);
    lod->AddLOD(imageMapper, imageProperty, 0.0);
    // Taking the second level's id as first + 1, this removes the level of mappers[1], which must
    // then stay unheld.
    lod->RemoveLOD(first + 1);
    vtkNew<vtkRenderer> renderer;
    renderer->AddViewProp(lod);
    vtkNew<vtkRendererCollection> renderers;
    renderers->AddItem(renderer);

    vtkEnableMTimeCaching caching(renderers.GetPointer());
    EXPECT_EQ(CachingExecutive(mappers[0])->GetCachingCount(), 1u);
    // The first level's texture is an algorithm too, so its executive is held like the mappers'.
    EXPECT_EQ(CachingExecutive(texture)->GetCachingCount(), 1u);
    EXPECT_EQ(CachingExecutive(mappers[1])->GetCachingCount(), 0u);
    // The image level is reached only through the prop, yet it is held all the same.
    EXPECT_EQ(CachingExecutive(imageMapper)->GetCachingCount(), 1u);
}

TEST(MTimeCachingTest, ExecutiveDeletedDuringTheScopeIsSkipped)
{
    auto scene = std::make_unique<Scene>();
    // A weak pointer turns null once the executive is destroyed, so the test can see the deletion
    // without keeping the executive alive.
    vtkWeakPointer<vtkMTimeCachingPipeline> exec = CachingExecutive(scene->source);
    {
        vtkEnableMTimeCaching caching(scene->renderers.GetPointer());
        // Destroying the scene inside the scope frees the executive despite the held count, and
        // the scope's end must then skip it.
        scene.reset();
        EXPECT_EQ(exec, nullptr);
    }
}

TEST(MTimeCachingTest, InteractorHandlesEventsInsideAScope)
{
    Scene scene;
    vtkNew<vtkZELGenericOpenGLRenderWindow> window; // never rendered
    window->AddRenderer(scene.renderer);
    vtkNew<vtkZELRenderWindowInteractor> interactor;
    interactor->Enable();

    // The start value is one the probe never writes in this test, so a callback that did not run
    // shows up.
    unsigned int countSeen = 99;
    auto* exec = CachingExecutive(scene.mapper);
    vtkNew<vtkCallbackCommand> probe;
    probe->SetClientData(&countSeen);
    // A lambda passed as a plain callback cannot capture, so the executive is handed over through
    // a function-local static.
    struct Probe {
        static vtkMTimeCachingPipeline*& Exec()
        {
            static vtkMTimeCachingPipeline* e = nullptr;
            return e;
        }
    };
    Probe::Exec() = exec;
    probe->SetCallback([](vtkObject*, unsigned long, void* client, void*) {
        *static_cast<unsigned int*>(client) = Probe::Exec()->GetCachingCount();
    });
    interactor->AddObserver(vtkCommand::MouseMoveEvent, probe);

    // Without a render window the handler still runs, holding nothing.
    interactor->MouseMoveEvent();
    // Without a render window there are no renderers to walk, so the handler runs while nothing is
    // held.
    EXPECT_EQ(countSeen, 0u);

    interactor->SetRenderWindow(window);
    interactor->MouseMoveEvent();
    // With a window, the handler runs inside a scope over the window's renderers, and that scope
    // has ended once the event returns.
    EXPECT_EQ(countSeen, 1u);
    EXPECT_EQ(exec->GetCachingCount(), 0u);
}

TEST(MTimeCachingTest, WheelNotchesFromQtWheelEvents)
{
    struct Case {
        int delta;
        double notches;
    };
    // Each 120 units of Qt delta make one notch, and negative deltas count by size: -360 gives 3.
    // A delta below 120, such as 15, still gives one notch.
    for (const Case& c : { Case { 120, 1 }, Case { 240, 2 }, Case { -120, 1 }, Case { -360, 3 }, Case { 15, 1 } }) {
        EXPECT_DOUBLE_EQ(vtkZELRenderWindowInteractor::NotchesOfWheelDelta(c.delta), c.notches) << c.delta;
    }

    vtkNew<vtkZELRenderWindowInteractor> interactor;
    interactor->Enable();
    // After Enable the notch count starts at 1, before any wheel event.
    EXPECT_DOUBLE_EQ(interactor->WheelNotches, 1.0);
    QVTKInteractorAdapter adapter(nullptr);
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    double seenByStyle = 0;
    vtkNew<vtkCallbackCommand> style;
    style->SetClientData(&seenByStyle);
    style->SetCallback([](vtkObject* caller, unsigned long, void* client, void*) {
        *static_cast<double*>(client) = static_cast<vtkZELRenderWindowInteractor*>(caller)->WheelNotches;
    });
    interactor->AddObserver(vtkCommand::MouseWheelForwardEvent, style);
    // The adapter turns the Qt angle delta of 240 into a forward wheel event worth 2 notches.
    adapter.ProcessEvent(&wheel, interactor);
    // The value is there before the style's observer runs.
    EXPECT_DOUBLE_EQ(seenByStyle, 2.0);
    // An event without Qt data keeps the last value.
    interactor->MouseWheelForwardEvent();
    EXPECT_DOUBLE_EQ(interactor->WheelNotches, 2.0);
}

TEST(MTimeCachingTest, RenderRunsInsideAScope)
{
    // Rendering needs an X display, so the test skips without one.
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs a display";
    }
    Scene scene;
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
    // Only the project's own X window class is checked for a scope during rendering; any other
    // class skips the test.
    if (!vtkZELXOpenGLRenderWindow::SafeDownCast(window)) {
        GTEST_SKIP() << "this VTK renders through " << window->GetClassName();
    }
    window->OffScreenRenderingOn();
    window->SetSize(64, 64);
    window->AddRenderer(scene.renderer);
    unsigned int countSeen = 99;
    vtkNew<vtkCallbackCommand> probe;
    struct Probe {
        static vtkMTimeCachingPipeline*& Exec()
        {
            static vtkMTimeCachingPipeline* e = nullptr;
            return e;
        }
    };
    Probe::Exec() = CachingExecutive(scene.mapper);
    probe->SetClientData(&countSeen);
    probe->SetCallback([](vtkObject*, unsigned long, void* client, void*) {
        *static_cast<unsigned int*>(client) = Probe::Exec()->GetCachingCount();
    });
    // StartEvent fires inside Render, so the probe records the count held during the render.
    window->AddObserver(vtkCommand::StartEvent, probe);
    window->Render();
    EXPECT_EQ(countSeen, 1u);
    EXPECT_EQ(Probe::Exec()->GetCachingCount(), 0u);
    // The render pulled data through the pipeline, so the source ran at least once.
    EXPECT_GE(scene.source->Executions, 1);
}

TEST(DeferGarbageCollectionTest, EachObjectPopsOnlyWhatItPushed)
{
    vtkWeakPointer<vtkAlgorithm> released;
    // This outer push is made outside any object and must still be in force after the scoped
    // object ends.
    vtkGarbageCollector::DeferredCollectionPush();
    {
        // Passing true defers at once, without a separate Defer call.
        vtkDeferGarbageCollection deferral(true);
        deferral.Defer(); // a second call does nothing
        EXPECT_TRUE(deferral.IsDeferred());
        auto filter = vtkSmartPointer<vtkPolyDataPassThroughFilter>::New();
        // The resulting cycle is freed only by a collection, so the weak pointer shows whether a
        // collection has run.
        filter->GetExecutive(); // algorithm and executive refer to each other
        released = filter;
    }
    // Still deferred by the outer push: one pop came from the scope, not two.
    EXPECT_NE(released, nullptr);
    vtkGarbageCollector::DeferredCollectionPop();
    // Popping the last push runs the deferred collection, and the cycle is freed.
    EXPECT_EQ(released, nullptr);

    vtkDelayedDeferGarbageCollection delayed;
    // The delayed variant starts undeferred. Defer pushes, and of two Release calls only the first
    // pops.
    EXPECT_FALSE(delayed.IsDeferred());
    delayed.Defer();
    EXPECT_TRUE(delayed.IsDeferred());
    delayed.Release();
    delayed.Release();
    EXPECT_FALSE(delayed.IsDeferred());
}

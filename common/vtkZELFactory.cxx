#include "vtkZELFactory.h"

#include <vtkObjectFactoryCollection.h>
#include <vtkVersionMacros.h>

#include "graphics/vtkZELRenderWindows.h"
#include "vtkCellPickerD.h"
#include "vtkMTimeCachingPipeline.h"

namespace {
template <class T>
vtkObject* CreateReplacement()
{
    return T::New();
}

// VTK's OpenGL module hands out this window for vtkRenderWindow on X11; only
// then is our subclass of it the right replacement.
constexpr const char* kNativeRenderWindow = "vtkXOpenGLRenderWindow";

bool AnyFactoryOverrides(const char* className, const char* subclassName)
{
    vtkObjectFactoryCollection* factories = vtkObjectFactory::GetRegisteredFactories();
    vtkCollectionSimpleIterator it;
    factories->InitTraversal(it);
    while (vtkObjectFactory* factory = factories->GetNextObjectFactory(it)) {
        if (factory->HasOverride(className, subclassName)) {
            return true;
        }
    }
    return false;
}
}

vtkObjectFactoryNewMacro(vtkZELFactory);

vtkZELFactory::vtkZELFactory()
{
    // The PLY reader and writer replacements ("vtkPLYReader with Tarnwick
    // Systems changes", "vtkPLYWriter with Tarnwick Systems changes") belong
    // first in this table once vtkPLYReaderD and vtkPLYWriterD derive from the
    // classes they replace; until then an override would hand callers an
    // object of the wrong type.  VTK 9.1 creates pipelines, pickers and PLY
    // classes without asking the factory, so of this table only the render
    // window is consulted by VTK itself; executives reach algorithms through
    // the default executive prototype (RegisterZELFactory).
    this->RegisterOverride("vtkStreamingDemandDrivenPipeline", "vtkMTimeCachingPipeline",
        "vtkStreamingDemandDrivenPipeline with modified time caching", 1,
        &CreateReplacement<vtkMTimeCachingPipeline>);
    this->RegisterOverride("vtkRenderWindow", "vtkZELXOpenGLRenderWindow",
        "vtkXOpenGLRenderWindow with modified time caching", 1,
        &CreateReplacement<vtkZELXOpenGLRenderWindow>);
    this->RegisterOverride("vtkCellPicker", "vtkCellPickerD",
        "vtkCellPicker with enhanced features from newer visions of VTK", 1,
        &CreateReplacement<vtkCellPickerD>);
}

const char* vtkZELFactory::GetVTKSourceVersion()
{
    return VTK_SOURCE_VERSION;
}

const char* vtkZELFactory::GetDescription()
{
    return "Tarnwick Systems VTK factory";
}

void RegisterZELFactory()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;

    // VTK 9.1 creates default executives from a prototype, not through the factory.
    vtkMTimeCachingPipeline::InstallAsDefaultExecutive();

    const bool replaceWindow = AnyFactoryOverrides("vtkRenderWindow", kNativeRenderWindow);
    vtkZELFactory* factory = vtkZELFactory::New();
    if (replaceWindow) {
        // The first registered factory that answers wins, and VTK's own came first.
        vtkObjectFactory::SetAllEnableFlags(0, "vtkRenderWindow", kNativeRenderWindow);
    } else {
        factory->SetEnableFlag(0, "vtkRenderWindow", "vtkZELXOpenGLRenderWindow");
    }
    vtkObjectFactory::RegisterFactory(factory);
    factory->Delete(); // VTK's registry keeps its own reference until exit
}

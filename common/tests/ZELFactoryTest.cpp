/*
 * Registers the ZEL factory twice and checks that only one copy is installed. It then checks that
 * class names asked of the factories yield the replacement classes, and that new algorithms and
 * render windows pick those replacements up. A second test checks the factory's type, name,
 * description and version prefix.
 */
#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkObjectFactoryCollection.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include "vtkMTimeCachingPipeline.h"
#include "vtkPolyDataFilterSet.h"
#include "vtkZELFactory.h"

namespace {
// Counts the registered factories whose class is or derives from vtkZELFactory. The loop walks the
// global factory collection with its own iterator and ends when GetNextObjectFactory returns null.
int RegisteredZELFactories()
{
    int count = 0;
    vtkObjectFactoryCollection* factories = vtkObjectFactory::GetRegisteredFactories();
    vtkCollectionSimpleIterator it;
    factories->InitTraversal(it);
    while (vtkObjectFactory* factory = factories->GetNextObjectFactory(it)) {
        count += factory->IsA("vtkZELFactory") ? 1 : 0;
    }
    return count;
}

std::string CreatedClass(const char* name)
{
    // Take adopts the reference CreateInstance returns, so the object is released once its class
    // name is read. A class no factory overrides yields null and the text "(none)".
    auto object = vtkSmartPointer<vtkObject>::Take(vtkObjectFactory::CreateInstance(name));
    return object ? object->GetClassName() : "(none)";
}
}

TEST(ZELFactoryTest, RegistrationInstallsTheReplacements)
{
    RegisterZELFactory();
    // The second call must not add another factory; the count below must stay at one.
    RegisterZELFactory();
    EXPECT_EQ(RegisteredZELFactories(), 1);

    struct Case {
        const char* asked;
        const char* created;
    };
    // Each pair is a class name asked of the factories and the class they must create in its
    // place.
    for (const Case& c : { Case { "vtkCellPicker", "vtkCellPickerD" },
             Case { "vtkStreamingDemandDrivenPipeline", "vtkMTimeCachingPipeline" } }) {
        EXPECT_EQ(CreatedClass(c.asked), c.created) << c.asked;
    }

    // What takes effect on this VTK: the default executive of every new algorithm...
    vtkNew<vtkPolyDataPassThroughFilter> filter;
    EXPECT_STREQ(filter->GetExecutive()->GetClassName(), "vtkMTimeCachingPipeline");
    // ...and the X11 render window VTK's graphics factory hands out.
    auto window = vtkSmartPointer<vtkRenderWindow>::Take(vtkRenderWindow::New());
    EXPECT_STREQ(window->GetClassName(), "vtkZELXOpenGLRenderWindow");
}

TEST(ZELFactoryTest, Identity)
{
    vtkNew<vtkZELFactory> factory;
    EXPECT_TRUE(factory->IsA("vtkZELFactory"));
    EXPECT_TRUE(factory->IsA("vtkObjectFactory"));
    EXPECT_STREQ(factory->GetClassName(), "vtkZELFactory");
    EXPECT_STREQ(factory->GetDescription(), "Tarnwick Systems VTK factory");
    // rfind at position 0 only matches at the start, so this tests that the version string begins
    // with the prefix.
    EXPECT_EQ(std::string(factory->GetVTKSourceVersion()).rfind("vtk version 9.", 0), 0u);
}

// vtkLODActorD's own levels of detail: made from the actor's mapper without
// the OpenGL mapper's deprecated shader-code accessors (each rebuild by VTK's
// own LOD actor printed six deprecation warnings per level).
#include <gtest/gtest.h>

#include <string>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkLookupTable.h>
#include <vtkMapperCollection.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include "vtkLODActorD.h"

namespace {

// Gives the test a public Rebuild that calls UpdateOwnLODs, so the levels are built without any
// render.
class RebuiltLODActor : public vtkLODActorD {
public:
    static RebuiltLODActor* New();
    vtkTypeMacro(RebuiltLODActor, vtkLODActorD);
    void Rebuild() { UpdateOwnLODs(); }
};
vtkStandardNewMacro(RebuiltLODActor);

TEST(LODActorDTest, OwnLevelsOfDetailTakeTheMapperSettingsWithoutDeprecationWarnings)
{
    // Counts every WarningEvent the global output window raises while the levels are built; the
    // callback increments the int given as client data.
    int warnings = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&warnings);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    vtkOutputWindow* output = vtkOutputWindow::GetInstance();
    // The tag is kept so the observer can be removed before the count is checked, leaving the
    // global window as it was.
    const unsigned long tag = output->AddObserver(vtkCommand::WarningEvent, counter);

    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The check only means something with the OpenGL mapper from the object factory; with any
    // other class the test stops here.
    ASSERT_EQ(std::string(mapper->GetClassName()), "vtkOpenGLPolyDataMapper");
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    mapper->SetLookupTable(table);
    // A lookup table and the range 2 to 7 are set so the levels can be checked for carrying them
    // over.
    mapper->SetScalarRange(2, 7);
    auto actor = vtkSmartPointer<RebuiltLODActor>::New();
    actor->SetMapper(mapper);
    actor->Rebuild();
    // A second rebuild covers levels that already exist when UpdateOwnLODs runs again.
    actor->Rebuild();
    output->RemoveObserver(tag);
    EXPECT_EQ(warnings, 0);

    vtkMapperCollection* levels = actor->GetLODMappers();
    // Exactly two levels, traversed medium first and low second.
    ASSERT_EQ(levels->GetNumberOfItems(), 2);
    levels->InitTraversal();
    auto* medium = vtkPolyDataMapper::SafeDownCast(levels->GetNextItem());
    auto* low = vtkPolyDataMapper::SafeDownCast(levels->GetNextItem());
    ASSERT_NE(medium, nullptr);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(medium->GetLookupTable(), table.Get());
    EXPECT_DOUBLE_EQ(medium->GetScalarRange()[1], 7.0);
    EXPECT_TRUE(medium->GetScalarVisibility());
    // Only the low level turns scalar colouring off; the medium level keeps the mapper's
    // colouring.
    EXPECT_FALSE(low->GetScalarVisibility());
    // Each level draws its own reduction of the mapper's input.
    EXPECT_NE(medium->GetInputConnection(0, 0), mapper->GetInputConnection(0, 0));
    EXPECT_NE(low->GetInputConnection(0, 0), medium->GetInputConnection(0, 0));
}

} // namespace

/*
 * Exercises three operations on a patient's model files, all named by Model as code, a fixed
 * stamp, a dash and a number. PruneStampedModels drops older stamped versions, SwapModelFiles
 * exchanges the Upper and Lower codes together with companions and textures, and RotateModelFiles
 * rewrites the PLY meshes in place. Each test fills a TestDirectory, calls one operation with the
 * directory and a model name, then checks the set of names and the file contents. Plain models
 * hold their own name as contents, so a swap can be traced by reading each file back. Textured
 * meshes go through vtkPLYWriterD and vtkPLYReaderD, so the texture name each model stores can be
 * checked as well.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "app3d/ToolsModelFiles.h"
#include "common/vtkPLYReaderD.h"
#include "common/vtkPLYWriterD.h"
#include "patientstore/tests/StoreTestFiles.h"
#include "platform/VclExceptions.h"

namespace {

const std::string Stamp = "210524000000";
std::string Model(const std::string& code, const std::string& number, const std::string& suffix = ".ply")
{
    // Model("Upper", "00") gives "Upper210524000000-00.ply"; a suffix such as ".INI" replaces
    // ".ply", so companions share the model's stem.
    return code + Stamp + "-" + number + suffix;
}

TEST(PruneStampedModels, KeepsThePlainModelAndTheNewestStampedVersion)
{
    TestDirectory dir;
    for (const std::string& name :
         {Model("Upper", "00"), Model("Upper", "00210601101010"), Model("Upper", "00210602101010"),
          Model("Upper", "00210603101010"), Model("Upper", "05210601101010"), Model("Upper", "05210602101010"),
          Model("Lower", "00210601101010"), Model("Lower", "00210602101010")})
        dir.Write(name);
    // Each stamped version gets a settings companion in a different letter case, so the pruning
    // must treat ".INI", ".ini" and ".Ini" alike.
    dir.Write(Model("Upper", "00210601101010", ".INI"));
    dir.Write(Model("Upper", "00210602101010", ".ini"));
    dir.Write(Model("Upper", "00210603101010", ".Ini"));
    dir.Write(Model("Upper", "00", ".jpg"));

    PruneStampedModels(dir.Path(), Model("Upper", "00"));

    // Number 00 under Upper had three stamped versions and number 05 had two; only the newest of
    // each survives, next to the plain -00 model, its .jpg and the newest version's ".Ini". The
    // Lower versions stay, because only the named model's code is pruned.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{
                               Model("Upper", "00"), Model("Upper", "00", ".jpg"), Model("Upper", "00210603101010"),
                               Model("Upper", "00210603101010", ".Ini"), Model("Upper", "05210602101010"),
                               Model("Lower", "00210601101010"), Model("Lower", "00210602101010")}));
}

TEST(PruneStampedModels, AnEmptyNameTouchesNothing)
{
    TestDirectory dir;
    dir.Write(Model("Upper", "00210601101010"));
    dir.Write(Model("Upper", "00210602101010"));
    // With an empty model name no code is chosen, so both stamped versions remain.
    PruneStampedModels(dir.Path(), "");
    EXPECT_EQ(dir.Names().size(), 2u);
}

// Each model holds its own original name, so the test can follow it.
void WriteSeries(const TestDirectory& dir, const std::vector<std::string>& numbers)
{
    for (const std::string& n : numbers) {
        for (const std::string code : {"Upper", "Lower"}) {
            dir.Write(Model(code, n), Model(code, n));
            // Upper companions are spelled ".ini" and lower ones ".INI", so after the swap the
            // spelling shows which file moved where.
            dir.Write(Model(code, n, code == std::string("Upper") ? ".ini" : ".INI"), "ini of " + Model(code, n));
        }
    }
}

TEST(SwapModelFiles, ExchangesUpperAndLowerForEveryNumber)
{
    TestDirectory dir;
    // Single digits, two-digit numbers and a stamped version must all swap.
    const std::vector<std::string> numbers = {"00", "01", "09", "10", "42", "96", "97", "99", "00210601101010"};
    WriteSeries(dir, numbers);
    dir.Write(Model("Upper", "00", ".jpg"), "texture of " + Model("Upper", "00"));
    // The "r00" root model and a model of another stamp must keep both their name and their
    // contents.
    dir.Write(Model("Upper", "r00"), "root");
    dir.Write("Upper220101000000-00.ply", "other series");

    SwapModelFiles(dir.Path(), Model("Upper", "00"));

    for (const std::string& n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dir.Read(Model("Lower", n)), Model("Upper", n));
        EXPECT_EQ(dir.Read(Model("Upper", n)), Model("Lower", n));
        // Each settings companion keeps its own spelling of ".ini".
        EXPECT_EQ(dir.Read(Model("Lower", n, ".ini")), "ini of " + Model("Upper", n));
        EXPECT_EQ(dir.Read(Model("Upper", n, ".INI")), "ini of " + Model("Lower", n));
        EXPECT_FALSE(dir.Exists(Model("Lower", n, ".INI")));
        EXPECT_FALSE(dir.Exists(Model("Upper", n, ".ini")));
    }
    // The texture goes with its model.
    EXPECT_FALSE(dir.Exists(Model("Upper", "00", ".jpg")));
    EXPECT_EQ(dir.Read(Model("Lower", "00", ".jpg")), "texture of " + Model("Upper", "00"));
    EXPECT_EQ(dir.Read(Model("Upper", "r00")), "root");
    EXPECT_EQ(dir.Read("Upper220101000000-00.ply"), "other series");
    for (const std::string& name : dir.Names())
        EXPECT_NE(name.rfind("AAAAA", 0), 0u) << name;
}

TEST(SwapModelFiles, OneModelAloneChangesItsCode)
{
    TestDirectory dir;
    dir.Write(Model("Lower", "00"), "lower");
    SwapModelFiles(dir.Path(), Model("Lower", "00"));
    // A lone Lower model has no partner, yet it still moves to the Upper code.
    EXPECT_EQ(dir.Names(), std::set<std::string>{Model("Upper", "00")});
}

TEST(SwapModelFiles, AFailedRenameLeavesEveryFileUnderItsOldName)
{
    TestDirectory dir;
    WriteSeries(dir, {"00", "01", "02"});
    // An entry in the way of the last rename of number 01: its companion's
    // final name. Everything before it has already moved.
    ASSERT_EQ(::mkdir(dir.File(Model("Upper", "01", ".INI")).c_str(), 0755), 0);
    const std::set<std::string> before = dir.Names();

    EXPECT_THROW(SwapModelFiles(dir.Path(), Model("Upper", "00")), vcl::EOSError);

    EXPECT_EQ(dir.Names(), before);
    for (const std::string n : {"00", "01", "02"}) {
        EXPECT_EQ(dir.Read(Model("Upper", n)), Model("Upper", n));
        EXPECT_EQ(dir.Read(Model("Lower", n)), Model("Lower", n));
    }
}

// Declared here so the helpers above its definition can use it.
vtkSmartPointer<vtkPolyData> TexturedTriangles();

void WriteTexturedModel(const TestDirectory& dir, const std::string& name, const std::string& texture)
{
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(dir.File(name).c_str());
    writer->SetInputData(TexturedTriangles());
    // Only the texture's name is stored in the model; the image file need not exist for the write.
    writer->SetTextureFileName(texture.c_str());
    writer->Write();
}

std::string TextureNameOf(const TestDirectory& dir, const std::string& name)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(dir.File(name).c_str());
    reader->Update();
    // A model that stores no texture name reads back as an empty string instead of a null pointer.
    return reader->GetTextureFileName() ? reader->GetTextureFileName() : "";
}

// A later save of one jaw replaces every file of its code: a model that still
// named an image under the other code would lose it then.
TEST(SwapModelFiles, TexturesGoWithTheirModelsAndEveryModelNamesItsOwnAnew)
{
    TestDirectory dir;
    WriteTexturedModel(dir, Model("Upper", "00"), Model("Upper", "00", ".jpg"));
    WriteTexturedModel(dir, Model("Lower", "00"), Model("Lower", "00", ".jpg"));
    // A final model sharing the upper texture, and a root model (which keeps
    // its name) that names it too.
    WriteTexturedModel(dir, Model("Upper", "96"), Model("Upper", "00", ".jpg"));
    WriteTexturedModel(dir, Model("Upper", "r01"), Model("Upper", "00", ".jpg"));
    dir.Write(Model("Upper", "00", ".jpg"), "upper picture");
    dir.Write(Model("Lower", "00", ".jpg"), "lower picture");

    // Upper-96 and the root model Upper-r01 both named Upper-00.jpg. After the swap that picture
    // lives at Lower-00.jpg, so Lower-96 and the unrenamed Upper-r01 must both name it there.
    SwapModelFiles(dir.Path(), Model("Upper", "00"));

    const struct {
        std::string model, texture, picture;
    } expected[] = {
        {Model("Lower", "00"), Model("Lower", "00", ".jpg"), "upper picture"},
        {Model("Upper", "00"), Model("Upper", "00", ".jpg"), "lower picture"},
        {Model("Lower", "96"), Model("Lower", "00", ".jpg"), "upper picture"},
        {Model("Upper", "r01"), Model("Lower", "00", ".jpg"), "upper picture"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.model);
        EXPECT_EQ(TextureNameOf(dir, e.model), e.texture);
        EXPECT_EQ(dir.Read(e.texture), e.picture);
    }
    // Four models and two pictures mean no extra file was left behind.
    EXPECT_EQ(dir.Names().size(), 6u);
}

vtkSmartPointer<vtkPolyData> TexturedTriangles()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(1, 2, 3);
    points->InsertNextPoint(4, 0, 1);
    points->InsertNextPoint(0, 5, -2);
    points->InsertNextPoint(2, 2, 2);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // A quad, so that the rotation's triangle filter has work to do.
    const vtkIdType quad[4] = {0, 1, 3, 2};
    polys->InsertNextCell(4, quad);
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    tcoords->SetNumberOfComponents(2);
    tcoords->SetName("TCoords");
    const float uv[4][2] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
    for (const auto& t : uv)
        tcoords->InsertNextTuple2(t[0], t[1]);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->GetPointData()->SetTCoords(tcoords);
    return mesh;
}

TEST(RotateModelFiles, TurnsUpperAndLowerHalfATurnAndKeepsTheirTexture)
{
    TestDirectory dir;
    for (const std::string& name : {Model("Upper", "00"), Model("Lower", "00210601101010")})
        WriteTexturedModel(dir, name, name + ".jpg");
    dir.Write(Model("Upper", "00", ".ini"), "settings");

    // A half turn negates x and y and keeps z, so point 0 at (1, 2, 3) must read back as (-1, -2,
    // 3). The quad must come back as two triangles.
    RotateModelFiles(dir.Path(), Model("Upper", "00"));

    for (const std::string& name : {Model("Upper", "00"), Model("Lower", "00210601101010")}) {
        SCOPED_TRACE(name);
        auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
        reader->SetFileName(dir.File(name).c_str());
        reader->Update();
        vtkPolyData* mesh = reader->GetOutput();
        ASSERT_EQ(mesh->GetNumberOfPoints(), 4);
        EXPECT_EQ(mesh->GetNumberOfPolys(), 2);
        ASSERT_NE(reader->GetTextureFileName(), nullptr);
        EXPECT_EQ(std::string(reader->GetTextureFileName()), name + ".jpg");
        double p[3];
        mesh->GetPoint(0, p);
        EXPECT_NEAR(p[0], -1, 1e-5);
        EXPECT_NEAR(p[1], -2, 1e-5);
        EXPECT_NEAR(p[2], 3, 1e-5);
        vtkDataArray* tcoords = mesh->GetPointData()->GetTCoords();
        ASSERT_NE(tcoords, nullptr);
        // Point 3 keeps its coordinates (0.7, 0.8), so the points kept their order and the texture
        // coordinates survived the rewrite.
        EXPECT_NEAR(tcoords->GetComponent(3, 0), 0.7, 1e-6);
        EXPECT_NEAR(tcoords->GetComponent(3, 1), 0.8, 1e-6);
    }
    // The settings companion is left untouched, and the three files are all that remain.
    EXPECT_EQ(dir.Read(Model("Upper", "00", ".ini")), "settings");
    EXPECT_EQ(dir.Names().size(), 3u);
}

TEST(RotateModelFiles, ABrokenModelIsReportedAndLeftAsItWas)
{
    TestDirectory dir;
    // The header declares five vertices, but only the line "1 2" follows, so reading fails.
    // EFOpenError is expected, and the file must stay as the only entry.
    dir.Write(Model("Upper", "00"), "ply\nformat ascii 1.0\nelement vertex 5\nend_header\n1 2\n");
    EXPECT_THROW(RotateModelFiles(dir.Path(), Model("Upper", "00")), vcl::EFOpenError);
    EXPECT_EQ(dir.Names(), std::set<std::string>{Model("Upper", "00")});
}

} // namespace

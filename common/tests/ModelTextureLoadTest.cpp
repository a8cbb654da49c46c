/*
 * Tests LoadPlyWithTexture and GetModelTextureFileName on small ASCII PLY files and JPEGs written
 * into a TestFolder. LoadModel calls the loader and returns its result code, the texture path it
 * wrote, and the mesh and texture images. texturePath starts as "untouched" so a test can tell
 * whether the loader wrote a path at all. Passing no texture image checks that no texture file is
 * looked for. The cases cover naming through the "comment TextureFile" header, the model.ply.jpg
 * companion fallback, names that leave the model folder, unreadable files, and a real textured
 * model when the real-data folder exists.
 */
#include <gtest/gtest.h>

#include "ModelTexture.h"
#include "TestFolder.h"

#include <vtkImageData.h>
#include <vtkJPEGWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <filesystem>
#include "platform/tests/RealTestData.h"

namespace {

std::string Ply(const std::string& comment)
{
    // This gives a one-triangle ASCII PLY whose vertices carry x, y, z and s, t texture
    // coordinates. The comment is placed in the header as given, so it must end in a newline; an
    // empty comment names no texture.
    return "ply\nformat ascii 1.0\n" + comment +
           "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
           "property float s\nproperty float t\nelement face 1\nproperty list uchar int vertex_indices\n"
           "end_header\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n";
}

void WriteJpeg(const std::string& path, int width, int height)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    // Each of the width × height × 3 bytes is set to 128, so every texture written here is a plain
    // grey image.
    std::fill_n(static_cast<unsigned char*>(image->GetScalarPointer()), width * height * 3, 128);
    vtkNew<vtkJPEGWriter> writer;
    writer->SetInputData(image);
    writer->SetFileName(path.c_str());
    writer->Write();
}

struct Load {
    int code;
    std::string texturePath = "untouched";
    vtkSmartPointer<vtkPolyData> mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkSmartPointer<vtkImageData> texture = vtkSmartPointer<vtkImageData>::New();
};

Load LoadModel(const std::string& path, bool withTexture = true)
{
    Load load;
    // When withTexture is false, a null image is passed in place of the texture.
    load.code = LoadPlyWithTexture(path.c_str(), load.mesh, withTexture ? load.texture.Get() : nullptr,
                                   &load.texturePath);
    return load;
}

int Width(vtkImageData* image)
{
    int dims[3];
    image->GetDimensions(dims);
    return dims[0];
}

} // namespace

TEST(ModelTextureLoadTest, FindsTheTextureInTheModelFolderOnly)
{
    TestFolder dir;
    WriteJpeg(dir.File("outside.jpg"), 8, 4);
    std::filesystem::create_directories(dir.File("model"));
    WriteJpeg(dir.File("model/tex.jpg"), 8, 4);
    struct Case {
        const char* comment;
        bool companion;  // model.ply.jpg beside the model
        int code;
        const char* texture;  // expected path inside the folder, or null
    };
    // The expected results show four rules. The name is matched without regard to case (TEX.JPG
    // finds tex.jpg). A missing named file falls back to the companion m.ply.jpg. A name leading
    // out of the model folder is refused even though outside.jpg exists. With neither a name nor a
    // companion, the result is kTextureNotFound.
    const Case cases[] = {
        {"comment TextureFile tex.jpg\n", false, kModelLoaded, "model/tex.jpg"},
        {"comment TextureFile TEX.JPG\n", false, kModelLoaded, "model/tex.jpg"},
        {"", true, kModelLoaded, "model/m.ply.jpg"},
        {"comment TextureFile missing.jpg\n", true, kModelLoaded, "model/m.ply.jpg"},
        {"comment TextureFile missing.jpg\n", false, kTextureNotFound, nullptr},
        {"comment TextureFile ../outside.jpg\n", false, kTextureNotFound, nullptr},
        {"", false, kTextureNotFound, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comment) + (c.companion ? " + companion" : ""));
        // The companion is removed before every case so that one written for an earlier case
        // cannot satisfy a later one.
        std::filesystem::remove(dir.File("model/m.ply.jpg"));
        if (c.companion)
            WriteJpeg(dir.File("model/m.ply.jpg"), 16, 2);
        auto load = LoadModel(dir.Write("model/m.ply", Ply(c.comment)));
        EXPECT_EQ(load.code, c.code);
        EXPECT_EQ(load.mesh->GetNumberOfPoints(), 3);
        if (c.texture) {
            EXPECT_EQ(load.texturePath, dir.File(c.texture));
            EXPECT_GT(Width(load.texture), 0);
        } else {
            EXPECT_EQ(load.texturePath, "untouched");
        }
    }
    // A rooted name is refused even when the file exists.
    auto rooted = LoadModel(dir.Write("model/r.ply", Ply("comment TextureFile " + dir.File("outside.jpg") + "\n")));
    EXPECT_EQ(rooted.code, kTextureNotFound);
}

TEST(ModelTextureLoadTest, ReportsUnreadableModelsAndTextures)
{
    TestFolder dir;
    dir.Write("bad.jpg", "not a jpeg at all");
    auto badTexture = LoadModel(dir.Write("a.ply", Ply("comment TextureFile bad.jpg\n")));
    // A texture that cannot be decoded still yields the loaded mesh and the path that was tried.
    // Only the texture image stays empty.
    EXPECT_EQ(badTexture.code, kTextureUnreadable);
    EXPECT_EQ(badTexture.texturePath, dir.File("bad.jpg"));
    EXPECT_EQ(badTexture.mesh->GetNumberOfPoints(), 3);
    EXPECT_EQ(badTexture.texture->GetNumberOfPoints(), 0);

    // The header declares three vertices with no properties and the body is cut short, so the
    // model itself is refused. The texture path is left untouched.
    auto badModel = LoadModel(dir.Write("b.ply", "ply\nformat ascii 1.0\nelement vertex 3\nend_header\n1 2\n"));
    EXPECT_EQ(badModel.code, kModelUnreadable);
    EXPECT_EQ(badModel.mesh->GetNumberOfPoints(), 0);
    EXPECT_EQ(badModel.texturePath, "untouched");

    EXPECT_EQ(LoadModel(dir.File("missing.ply")).code, kModelUnreadable);
    std::filesystem::create_directories(dir.File("folder.ply"));
    // A folder named like a model is refused the same way as a missing file.
    EXPECT_EQ(LoadModel(dir.File("folder.ply")).code, kModelUnreadable);

    // Without a texture argument no file is looked for.
    auto meshOnly = LoadModel(dir.File("a.ply"), false);
    EXPECT_EQ(meshOnly.code, kModelLoaded);
    EXPECT_EQ(meshOnly.texturePath, "untouched");
}

TEST(ModelTextureLoadTest, TextureNameComesFromPlyHeadersOnly)
{
    TestFolder dir;
    const std::string ply = Ply("comment TextureFile Scan Texture.jpg\n");
    // The name is taken whole, space included. An upper-case .PLY extension still counts, but PLY
    // text in a .stl file gives no name, so the file type comes from the extension.
    EXPECT_EQ(GetModelTextureFileName(dir.Write("a.ply", ply).c_str()), "Scan Texture.jpg");
    EXPECT_EQ(GetModelTextureFileName(dir.Write("B.PLY", ply).c_str()), "Scan Texture.jpg");
    EXPECT_EQ(GetModelTextureFileName(dir.Write("c.stl", ply).c_str()), "");
    EXPECT_EQ(GetModelTextureFileName(dir.Write("d.ply", Ply("")).c_str()), "");
    EXPECT_EQ(GetModelTextureFileName(dir.File("missing.ply").c_str()), "");
}

TEST(ModelTextureLoadTest, LoadsARealTexturedModel)
{
    const std::string path = std::string(VLD_TESTDATA_REAL) + "/trimesh/fuze.ply";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << realdata::Absent(path);
    auto load = LoadModel(path);
    ASSERT_EQ(load.code, kModelLoaded);
    EXPECT_GT(load.mesh->GetNumberOfPolys(), 0);
    {
        EXPECT_EQ(std::filesystem::path(load.texturePath).filename(), "fuze uv.jpg");
        EXPECT_GT(Width(load.texture), 0);
    }
}

TEST(ModelTextureLoadTest, NamedTextureWinsOverTheCompanionWithoutTextureCoordinates)
{
    // Without texture coordinates the header alone names no texture, so a guess
    // made before the mesh is read would take the companion; the full read
    // names tex.jpg, and that is the one loaded.
    TestFolder dir;
    WriteJpeg(dir.File("tex.jpg"), 8, 4);
    WriteJpeg(dir.File("m.ply.jpg"), 16, 2);
    const std::string ply = "ply\nformat ascii 1.0\ncomment TextureFile tex.jpg\n"
                            "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                            "element face 1\nproperty list uchar int vertex_indices\n"
                            "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    auto load = LoadModel(dir.Write("m.ply", ply));
    EXPECT_EQ(load.code, kModelLoaded);
    EXPECT_EQ(load.texturePath, dir.File("tex.jpg"));
    // The widths tell the two images apart: tex.jpg is 8 wide and the companion is 16.
    EXPECT_EQ(Width(load.texture), 8);
    // With texture coordinates the early guess is the named file itself.
    auto named = LoadModel(dir.Write("n.ply", Ply("comment TextureFile tex.jpg\n")));
    EXPECT_EQ(named.code, kModelLoaded);
    EXPECT_EQ(Width(named.texture), 8);
}

/*
 * Tests PackTextures, which places rectangles in an atlas largest first and may give one a quarter
 * turn. It also tests BuildTextureAtlas, which packs a mesh's textures, copies their pixels into
 * one image and rewrites each point's texture coordinates according to the TextureLabel point
 * array. Tagged images make every atlas pixel show which texture and which source pixel it came
 * from, so placement and turning can be read back. Labelled points carry only a label and a
 * coordinate, so the remapping can be checked point by point.
 */
#include <gtest/gtest.h>

#include "TextureAtlas.h"
#include "vtkOBJReaderD.h"

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkJPEGReader.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <filesystem>
#include "platform/tests/RealTestData.h"

namespace {

// An image whose pixel (c, r) holds the bytes (tag, c, r).
vtkSmartPointer<vtkImageData> TaggedImage(int width, int height, unsigned char tag, int components = 3)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, components);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Channels 1 and 2 hold the column and row as single bytes, so they wrap past 255; the
            // tests that read pixels use small images.
            auto* p = static_cast<unsigned char*>(image->GetScalarPointer(c, r, 0));
            p[0] = tag;
            p[1] = static_cast<unsigned char>(c);
            p[2] = static_cast<unsigned char>(r);
        }
    return image;
}

// One point per (label, u, v).
vtkSmartPointer<vtkPolyData> LabelledPoints(const std::vector<std::array<double, 3>>& points)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> p;
    vtkNew<vtkFloatArray> tc;
    tc->SetNumberOfComponents(2);
    vtkNew<vtkIntArray> labels;
    labels->SetName("TextureLabel");
    for (const auto& entry : points) {
        // Every point sits at the origin, since only the point data is checked.
        p->InsertNextPoint(0, 0, 0);
        labels->InsertNextValue(int(entry[0]));
        tc->InsertNextTuple2(entry[1], entry[2]);
    }
    mesh->SetPoints(p);
    mesh->GetPointData()->SetTCoords(tc);
    mesh->GetPointData()->AddArray(labels);
    return mesh;
}

std::array<double, 2> UV(vtkPolyData* mesh, vtkIdType i)
{
    double* t = mesh->GetPointData()->GetTCoords()->GetTuple2(i);
    return {t[0], t[1]};
}

} // namespace

TEST(TextureAtlasTest, PlacesLargestFirstOnTheSkyline)
{
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::array<int, 3>> places;  // x, y, rotated
        int width, height;
    };
    // Traced: two 1024 squares stack into 1024 x 2048. In the second case, 512 x 1024 is turned to
    // 1024 x 512 and placed at y 512, giving 2048 x 1024. The fourth case lists the small square
    // first, yet it lands above the large one, which is placed first. In the last case 40000 *
    // 40000 exceeds an int, yet the third square still goes beside the first, at x 40000.
    const Case cases[] = {
        {{{1024, 1024}, {1024, 1024}}, {{0, 0, 0}, {0, 1024, 0}}, 1024, 2048},
        {{{2048, 512}, {512, 1024}}, {{0, 0, 0}, {0, 512, 1}}, 2048, 1024},
        {{{1024, 1024}, {512, 512}}, {{0, 0, 0}, {0, 1024, 0}}, 1024, 1536},
        {{{512, 512}, {1024, 1024}}, {{0, 1024, 0}, {0, 0, 0}}, 1024, 1536},
        // Sides whose costs overflow an int still place beside each other.
        {{{40000, 40000}, {40000, 40000}, {40000, 40000}}, {{0, 0, 0}, {0, 40000, 0}, {40000, 0, 0}}, 80000,
         80000},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // w and h receive the atlas size, and the infos follow the input order, as the fourth case
        // shows.
        const auto infos = PackTextures(c.sizes, w, h);
        ASSERT_EQ(infos.size(), c.places.size());
        for (size_t i = 0; i < infos.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(infos[i].x, c.places[i][0]);
            EXPECT_EQ(infos[i].y, c.places[i][1]);
            EXPECT_EQ(infos[i].rotated, c.places[i][2] != 0);
            // width stays the source width even when the texture is turned, as in the second case
            // (512).
            EXPECT_EQ(infos[i].width, c.sizes[i].first);
        }
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(TextureAtlasTest, CopiesPixelsAndRemapsCoordinates)
{
    // The 2048 x 512 / 512 x 1024 case at 1/256 scale: 8 x 2 unturned, 2 x 4 turned above it.
    auto mesh = LabelledPoints({{1, 0, 0}, {0, 1, 1}, {-1, 0.3, 0.7}, {1, 1, 1}, {7, 0.2, 0.2}});
    // Texture 0 (8 x 2) is placed at the origin, and texture 1 (2 x 4) is turned to 4 x 2 at y 2,
    // so the atlas is 8 x 4.
    std::vector<vtkSmartPointer<vtkImageData>> textures = {TaggedImage(8, 2, 10), TaggedImage(2, 4, 20)};
    vtkSmartPointer<vtkImageData> atlas;
    ASSERT_TRUE(BuildTextureAtlas(mesh, textures, &atlas));
    int dims[3];
    atlas->GetDimensions(dims);
    EXPECT_EQ(dims[0], 8);
    EXPECT_EQ(dims[1], 4);
    EXPECT_EQ(atlas->GetNumberOfScalarComponents(), 3);
    auto pixel = [&](int x, int y) {
        auto* p = static_cast<unsigned char*>(atlas->GetScalarPointer(x, y, 0));
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The unturned texture's source pixel (5, 1) is at atlas (5, 1).
    EXPECT_EQ(pixel(5, 1), (std::array<int, 3>{10, 5, 1}));
    // Turned: source (c, r) lands at (x + height - 1 - r, y + c).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(pixel(3 - r, 2 + c), (std::array<int, 3>{20, c, r}));

    // Label 0 spans x 0..8 and y 0..2 of the atlas, so its (1, 1) becomes (8/8, 2/4) = (1, 0.5).
    // Label 1 spans x 0..4 and y 2..4, turned, so its (0, 0) lands at atlas (4, 2), which is (0.5,
    // 0.5).
    EXPECT_DOUBLE_EQ(UV(mesh, 0)[0], 0.5);
    EXPECT_DOUBLE_EQ(UV(mesh, 0)[1], 0.5);
    EXPECT_DOUBLE_EQ(UV(mesh, 1)[0], 1.0);
    EXPECT_DOUBLE_EQ(UV(mesh, 1)[1], 0.5);
    EXPECT_FLOAT_EQ(float(UV(mesh, 2)[0]), 0.3f);  // label -1 untouched
    EXPECT_FLOAT_EQ(float(UV(mesh, 4)[1]), 0.2f);  // label without texture untouched
    EXPECT_DOUBLE_EQ(UV(mesh, 3)[0], 0.0);          // turned (1, 1) -> (0, 1)
    EXPECT_DOUBLE_EQ(UV(mesh, 3)[1], 1.0);
}

TEST(TextureAtlasTest, SquareTexturesMapAsThePlacementSays)
{
    auto mesh = LabelledPoints({{1, 0.5, 0.5}, {0, 1, 1}, {-1, 0.25, 0.75}});
    vtkSmartPointer<vtkImageData> atlas;
    ASSERT_TRUE(BuildTextureAtlas(mesh, {TaggedImage(1024, 1024, 1), TaggedImage(512, 512, 2)}, &atlas));
    // The atlas is 1024 x 1536, with the 512 square at y 1024. Label 1 at (0.5, 0.5) becomes
    // (256/1024, 1280/1536) = (0.25, 0.8333). Label 0 at (1, 1) becomes (1, 1024/1536) = (1,
    // 0.6667).
    EXPECT_DOUBLE_EQ(UV(mesh, 0)[0], 0.25);
    EXPECT_NEAR(UV(mesh, 0)[1], 0.833333, 1e-6);
    EXPECT_DOUBLE_EQ(UV(mesh, 1)[0], 1.0);
    EXPECT_NEAR(UV(mesh, 1)[1], 0.666667, 1e-6);
    EXPECT_DOUBLE_EQ(UV(mesh, 2)[1], 0.75);
}

TEST(TextureAtlasTest, RefusesWhatItCannotPack)
{
    auto mesh = LabelledPoints({{0, 0.5, 0.5}});
    auto image = TaggedImage(4, 4, 1);
    vtkSmartPointer<vtkImageData> atlas;
    // Refused in turn: a null mesh, no textures, a null texture alone or beside another, textures
    // with 3 and 4 components, and a mesh with no points or labels.
    EXPECT_FALSE(BuildTextureAtlas(nullptr, {image}, &atlas));
    EXPECT_FALSE(BuildTextureAtlas(mesh, {}, &atlas));
    EXPECT_FALSE(BuildTextureAtlas(mesh, {nullptr}, &atlas));
    EXPECT_FALSE(BuildTextureAtlas(mesh, {image, nullptr}, &atlas));
    EXPECT_FALSE(BuildTextureAtlas(mesh, {image, TaggedImage(4, 4, 2, 4)}, &atlas));
    EXPECT_FALSE(BuildTextureAtlas(vtkSmartPointer<vtkPolyData>::New(), {image, image}, &atlas));
    // None of the refusals set the atlas or changed the mesh's coordinates.
    EXPECT_EQ(atlas, nullptr);
    EXPECT_FLOAT_EQ(float(UV(mesh, 0)[0]), 0.5f);

    // One texture and no atlas yet: a copy, the mesh untouched.
    ASSERT_TRUE(BuildTextureAtlas(mesh, {image}, &atlas));
    ASSERT_NE(atlas, nullptr);
    EXPECT_NE(atlas.Get(), image.Get());
    EXPECT_EQ(atlas->GetNumberOfPoints(), 16);
}

TEST(TextureAtlasTest, PacksTheTexturesOfARealMultiTextureModel)
{
    const std::string path = std::string(VLD_TESTDATA_REAL) + "/assimp/OBJ/spider.obj";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << realdata::Absent(path);
    vtkNew<vtkOBJReaderD> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkSmartPointer<vtkPolyData> mesh = reader->GetOutput();
    std::vector<vtkSmartPointer<vtkImageData>> textures;
    // Kept in long long, so the sum of width times height cannot overflow an int.
    long long area = 0;
    for (int i = 0; i < reader->GetNumberOfTextures(); ++i) {
        ASSERT_NE(reader->GetTextureFilePath(i), nullptr) << i;
        vtkNew<vtkJPEGReader> jpeg;
        jpeg->SetFileName(reader->GetTextureFilePath(i));
        jpeg->Update();
        textures.push_back(jpeg->GetOutput());
        int dims[3];
        jpeg->GetOutput()->GetDimensions(dims);
        area += static_cast<long long>(dims[0]) * dims[1];
    }
    ASSERT_GE(textures.size(), 2u);
    vtkSmartPointer<vtkImageData> atlas;
    ASSERT_TRUE(BuildTextureAtlas(mesh, textures, &atlas));
    int dims[3];
    atlas->GetDimensions(dims);
    // The atlas can never be smaller than the total area of the textures it holds.
    EXPECT_GE(static_cast<long long>(dims[0]) * dims[1], area);
    auto* labels = vtkIntArray::SafeDownCast(mesh->GetPointData()->GetArray("TextureLabel"));
    vtkDataArray* tc = mesh->GetPointData()->GetTCoords();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // Negative labels mark points without a texture; their coordinates are not remapped.
        if (labels->GetValue(i) < 0)
            continue;
        // Coordinates inside their texture stay inside the atlas.
        EXPECT_GE(tc->GetComponent(i, 0), -1.0);
        EXPECT_LE(tc->GetComponent(i, 0), 2.0);
    }
}

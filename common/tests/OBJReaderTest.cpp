/*
 * Tests vtkOBJReaderD, a VTK reader for OBJ files. ReadObj writes nothing itself: it attaches a
 * vtkErrorObserver so error events are caught, updates the reader, and keeps the reader together
 * with its output so the texture list can be queried afterwards. The tests check the points,
 * faces, TextureLabel point array, texture coordinates and normals in the output. They cover
 * corners split by attribute index, relative indices, messages for malformed files, material
 * libraries and texture lookup confined to the model's folder, long lines, locale-independent
 * number parsing, and real files when the real-data folder exists.
 */
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "TestFolder.h"
#include "vtkErrorObserver.h"
#include "vtkOBJReaderD.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include "platform/tests/RealTestData.h"

namespace {

struct ReadResult {
    bool ok = false;
    std::string error;
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkOBJReaderD> reader;

    std::vector<int> Labels() const
    {
        std::vector<int> out;
        // Returns an empty vector when the output has no TextureLabel array, for example after a
        // failed read.
        auto* array = vtkIntArray::SafeDownCast(mesh->GetPointData()->GetArray("TextureLabel"));
        for (vtkIdType i = 0; array && i < array->GetNumberOfValues(); ++i)
            out.push_back(array->GetValue(i));
        return out;
    }
    std::vector<vtkIdType> Face(vtkIdType i) const
    {
        vtkNew<vtkIdList> ids;
        mesh->GetPolys()->GetCellAtId(i, ids);
        return std::vector<vtkIdType>(ids->begin(), ids->end());
    }
    // Label of the points of polygon i (all points of one polygon share it here).
    int FaceLabel(vtkIdType i) const { return Labels().at(size_t(Face(i).at(0))); }
};

ReadResult ReadObj(const std::string& path)
{
    ReadResult result;
    result.reader = vtkSmartPointer<vtkOBJReaderD>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    result.reader->AddObserver(vtkCommand::ErrorEvent, observer);
    result.reader->SetFileName(path.c_str());
    // A read counts as successful only if Update returns nonzero and no error event was observed.
    // A missing material library raises an error while still producing a mesh.
    result.ok = result.reader->Update(0, nullptr) != 0 && !observer->GetError();
    result.error = observer->GetErrorMessage();
    result.mesh = result.reader->GetOutput();
    return result;
}

// Four corners of the unit square with no faces. Tests append their own faces.
const char* kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

} // namespace

TEST(OBJReaderTest, CopiesDirectlyWithoutAttributesAndKeepsUnusedVertices)
{
    TestFolder dir;
    // The fifth vertex is used by no face but is kept. CRLF line endings are accepted. With no
    // materials every label is -1, and points are stored as float.
    auto r = ReadObj(dir.Write("a.obj", std::string(kQuad) + "v 5 5 5\r\nf 1 2 3\r\nf 1 3 4\r\n"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), 5);
    EXPECT_EQ(r.mesh->GetNumberOfPolys(), 2);
    EXPECT_EQ(r.Face(1), (std::vector<vtkIdType>{0, 2, 3}));
    EXPECT_EQ(r.Labels(), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(r.mesh->GetPointData()->GetTCoords(), nullptr);
    EXPECT_EQ(r.mesh->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(r.mesh->GetPoints()->GetDataType(), VTK_FLOAT);
}

TEST(OBJReaderTest, EqualIndicesKeepAttributesAsPointData)
{
    TestFolder dir;
    // When each corner's v, vt and vn indices are equal, every attribute maps one-to-one onto the
    // three points with no duplication.
    auto r = ReadObj(dir.Write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                        "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1/1/1 2/2/2 3/3/3\n"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), 3);
    vtkDataArray* tc = r.mesh->GetPointData()->GetTCoords();
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->GetNumberOfComponents(), 2);
    EXPECT_EQ(tc->GetName(), nullptr);
    EXPECT_FLOAT_EQ(tc->GetComponent(1, 0), 1.f);
    ASSERT_NE(r.mesh->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(r.mesh->GetPointData()->GetNormals()->GetNumberOfTuples(), 3);
}

TEST(OBJReaderTest, DuplicatesCornersThatNeedTheirOwnTextureCoordinate)
{
    TestFolder dir;
    // Two triangles over a shared edge, the second with its own texture coordinates on vertex 1.
    auto r = ReadObj(dir.Write("a.obj", std::string(kQuad) +
                                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
                                            "f 1/1 2/2 3/3\nf 1/5 3/3 4/4\n"));
    ASSERT_TRUE(r.ok) << r.error;
    // Points in order of first use: (1,1) (2,2) (3,3) (1,5) (4,4); (3,3) is shared.
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), 5);
    EXPECT_EQ(r.Face(0), (std::vector<vtkIdType>{0, 1, 2}));
    EXPECT_EQ(r.Face(1), (std::vector<vtkIdType>{3, 2, 4}));
    double p[3];
    // Point 3 is a copy of vertex 1 at the origin, carrying vt 5 (0.5, 0.5). Point 4 is vertex 4
    // with vt 4 (0, 1), whose second component is 1.
    r.mesh->GetPoint(3, p);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_FLOAT_EQ(r.mesh->GetPointData()->GetTCoords()->GetComponent(3, 0), 0.5f);
    EXPECT_FLOAT_EQ(r.mesh->GetPointData()->GetTCoords()->GetComponent(4, 1), 1.0f);
}

TEST(OBJReaderTest, ResolvesRelativeIndices)
{
    TestFolder dir;
    // Negative indices count back from the vertices read so far. After three vertices, -3 -2 -1
    // means 1 2 3. After the fourth vertex, -4 -3 -1 means 1 2 4, which are ids 0 1 3.
    auto r = ReadObj(dir.Write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 2 2 2\nf -4 -3 -1\n"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Face(0), (std::vector<vtkIdType>{0, 1, 2}));
    EXPECT_EQ(r.Face(1), (std::vector<vtkIdType>{0, 1, 3}));
}

TEST(OBJReaderTest, KeepsFacesWithoutTextureCoordinatesInATexturedFile)
{
    TestFolder dir;
    auto r = ReadObj(dir.Write("a.obj", std::string(kQuad) + "vt 0.5 0.5\nf 1/1 2/1 3/1\nf 1 3 4\n"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.mesh->GetNumberOfPolys(), 2);
    // Faces without vt are kept, and the texture coordinate array still has a tuple for every
    // point.
    EXPECT_EQ(r.mesh->GetPointData()->GetTCoords()->GetNumberOfTuples(), r.mesh->GetNumberOfPoints());
}

TEST(OBJReaderTest, RefusesMalformedFilesNamingFileAndFault)
{
    struct Case {
        const char* content;
        const char* fault;
    };
    // Each fault is a substring the error must contain. Mixing corners with and without vt or vn
    // in one face is refused. So are index 0, an index reaching past the vertices read so far, and
    // a vt index used before that many vt lines exist. The empty fault on the overflowing index
    // checks only the file-name prefix, since every message contains "".
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2 3\n", "some corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2 3\n", "some corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "vertex index 4 is out of range"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "vertex index 0"},
        {"v 0 0 0\nv 1 0 0\nf -3 -2 -1\n", "vertex index -3"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/7 2/1 3/1\nvt 0 0\n", "texture coordinate index 7"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n", "normal index 2"},
        {"v 0 0\n", "expected 3 numbers"},
        {"v 0 0 0\nvt x y\n", "expected 2 numbers"},
        {"v nan 0 0\n", "not finite"},
        {"v 0 0 0\nf \n", "no vertices"},
        {"v 0 0 0\nf a b c\n", "not a number"},
        {"v 0 0 0\nf 99999999999999999999 1 1\n", ""},
        {"", "no vertices"},
        {"# only a comment\n", "no vertices"},
    };
    TestFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = dir.Write("bad.obj", c.content);
        auto r = ReadObj(path);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("Error in reading file " + path), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.fault), std::string::npos) << r.error;
        // A refused file leaves no points and no textures behind.
        EXPECT_EQ(r.mesh->GetNumberOfPoints(), 0);
        EXPECT_EQ(r.reader->GetNumberOfTextures(), 0);
    }
}

TEST(OBJReaderTest, MissingFileOrNameIsAnError)
{
    auto r = ReadObj("/nonexistent/x.obj");
    EXPECT_FALSE(r.ok);
    // A missing file and a folder with the model's name both give a "not found" message.
    EXPECT_NE(r.error.find("File /nonexistent/x.obj not found"), std::string::npos) << r.error;

    TestFolder dir;
    std::filesystem::create_directories(dir.File("folder.obj"));
    auto folder = ReadObj(dir.File("folder.obj"));
    EXPECT_FALSE(folder.ok);
    EXPECT_NE(folder.error.find("not found"), std::string::npos) << folder.error;

    auto reader = vtkSmartPointer<vtkOBJReaderD>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    reader->AddObserver(vtkCommand::ErrorEvent, observer);
    // Updating with no file name set must fail and name the missing FileName.
    EXPECT_EQ(reader->Update(0, nullptr), 0);
    EXPECT_NE(observer->GetErrorMessage().find("A FileName must be specified."), std::string::npos);
}

TEST(OBJReaderTest, LabelsFollowTexturedMaterials)
{
    TestFolder dir;
    dir.Write("m.mtl", "newmtl A\nKd 1 1 1\nmap_Kd a.jpg\n\nnewmtl B\nKd 1 0 0\n"
                       "newmtl Unused\nmap_Kd unused.jpg\n");
    dir.Write("a.jpg", "x");
    auto r = ReadObj(dir.Write("a.obj", std::string("mtllib m.mtl\n") + kQuad + "v 9 9 9\n"
                                            "usemtl A\nf 1 2 3\nusemtl B\nf 3 4 5\n"));
    ASSERT_TRUE(r.ok) << r.error;
    // Face 1 2 3 uses textured material A and face 3 4 5 uses untextured B. Point 2 belongs to
    // both faces and ends with B's -1. The unused material with a map is not listed, so there is
    // one texture.
    EXPECT_EQ(r.Labels(), (std::vector<int>{0, 0, -1, -1, -1}));
    ASSERT_EQ(r.reader->GetNumberOfTextures(), 1);
    EXPECT_STREQ(r.reader->GetTextureFileName(0), "a.jpg");
    EXPECT_EQ(r.reader->GetTextureFileName(1), nullptr);
    EXPECT_EQ(r.reader->GetTextureFilePath(0), dir.File("a.jpg"));
}

TEST(OBJReaderTest, MaterialUsedTwiceKeepsItsTextureInEveryGroup)
{
    TestFolder dir;
    dir.Write("m.mtl", "newmtl A\nmap_Kd a.jpg\nnewmtl B\nmap_Kd b.jpg\n");
    auto r = ReadObj(dir.Write("a.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 0\n"
                                        "v 3 3 0\nv 4 4 0\nv 5 5 0\nv 6 6 0\n"
                                        "usemtl A\nf 1 2 3\nusemtl B\nf 4 5 6\nusemtl A\nf 7 8 9\n"));
    ASSERT_TRUE(r.ok) << r.error;
    // Material A, used in two groups, gets label 0 both times, and its texture is listed only
    // once.
    EXPECT_EQ(r.FaceLabel(0), 0);
    EXPECT_EQ(r.FaceLabel(1), 1);
    EXPECT_EQ(r.FaceLabel(2), 0);
    ASSERT_EQ(r.reader->GetNumberOfTextures(), 2);
    EXPECT_STREQ(r.reader->GetTextureFileName(0), "a.jpg");
    EXPECT_STREQ(r.reader->GetTextureFileName(1), "b.jpg");
}

TEST(OBJReaderTest, MissingMaterialLibraryFailsButKeepsTheMesh)
{
    TestFolder dir;
    auto r = ReadObj(dir.Write("a.obj", std::string("mtllib gone.mtl\nusemtl A\n") + kQuad + "f 1 2 3\n"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Error in reading file"), std::string::npos);
    // The mesh is still read when the library is missing, but there are no textures and every
    // label is -1.
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), 4);
    EXPECT_EQ(r.reader->GetNumberOfTextures(), 0);
    EXPECT_EQ(r.Labels(), (std::vector<int>{-1, -1, -1, -1}));
}

TEST(OBJReaderTest, FindsFilesOnlyInsideTheModelFolder)
{
    TestFolder dir;
    dir.Write("Sub/Tex/Skin.JPG", "x");
    dir.Write("secret.mtl", "newmtl A\nmap_Kd a.jpg\n");
    dir.Write("model/Mat.MTL", "newmtl A\nmap_Kd .\\sub\\tex\\skin.jpg\nnewmtl B\nmap_Kd ../secret.jpg\n"
                               "newmtl C\nmap_Kd /etc/hostname\n");
    dir.Write("model/sub/tex/skin.jpg", "x");
    const std::string body = std::string(kQuad) + "usemtl A\nf 1 2 3\nusemtl B\nf 1 3 4\nusemtl C\nf 2 3 4\n";
    // The library named mat.mtl is found as Mat.MTL. The backslash path resolves to
    // model/sub/tex/skin.jpg inside the model folder, not to Sub/Tex/Skin.JPG outside it. Names
    // leading out with ../ or rooted at / keep their name but get no path.
    auto r = ReadObj(dir.Write("model/a.obj", "mtllib mat.mtl\n" + body));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.reader->GetNumberOfTextures(), 3);
    EXPECT_EQ(r.reader->GetTextureFilePath(0), dir.File("model/sub/tex/skin.jpg"));
    EXPECT_STREQ(r.reader->GetTextureFileName(1), "../secret.jpg");
    EXPECT_EQ(r.reader->GetTextureFilePath(1), nullptr);
    EXPECT_EQ(r.reader->GetTextureFilePath(2), nullptr);

    // A library outside the model folder, given either by ../ or by a rooted path, fails the whole
    // read with its own message.
    auto outside = ReadObj(dir.Write("model/b.obj", "mtllib ../secret.mtl\n" + body));
    EXPECT_FALSE(outside.ok);
    EXPECT_NE(outside.error.find("leaves the model's folder"), std::string::npos) << outside.error;
    auto rooted = ReadObj(dir.Write("model/c.obj", "mtllib " + dir.File("secret.mtl") + "\n" + body));
    EXPECT_FALSE(rooted.ok);
    EXPECT_NE(rooted.error.find("rooted"), std::string::npos) << rooted.error;
}

TEST(OBJReaderTest, ReadsLongLinesWhole)
{
    TestFolder dir;
    std::string text;
    std::string face = "f";
    for (int i = 0; i < 300; ++i) {
        text += "v " + std::to_string(i) + " 0 0\n";
        face += " " + std::to_string(i + 1);
    }
    // 300 face indices make the line longer than 1023 characters. The face must still arrive
    // whole, with all 300 corners.
    ASSERT_GT(face.size(), 1023u);
    auto r = ReadObj(dir.Write("a.obj", text + face + "\n"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Face(0).size(), 300u);
}

namespace {
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST(OBJReaderTest, NumbersIgnoreTheLocale)
{
    TestFolder dir;
    const std::string path = dir.Write("a.obj", "v 1.5 -2.25 3e-1\nv 0 0 0\nv 0 1 0\nvt 0.75 0.5\nf 1 2 3\n");
    // The global C++ locale is switched to a comma decimal point and restored right after the
    // read, so a failed assertion cannot leave it in place.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    auto r = ReadObj(path);
    std::locale::global(saved);
    ASSERT_TRUE(r.ok) << r.error;
    double p[3];
    r.mesh->GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], 1.5);
    EXPECT_DOUBLE_EQ(p[1], -2.25);
    EXPECT_FLOAT_EQ(float(p[2]), 0.3f);
}

TEST(OBJReaderTest, NumbersIgnoreACommaDecimalCLocale)
{
    TestFolder dir;
    const std::string path = dir.Write("a.obj", "v 1.5 -2.25 3e-1\nv 0 0 0\nv 0 1 0\nf 1 2 3\n");
    double p[3];
    CommaDecimalCLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal C locale can be set";
    // This confirms the C locale really changed: strtod stops at the point and returns 1.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);  // the C library now stops at the point
    auto c = ReadObj(path);
    ASSERT_TRUE(c.ok) << c.error;
    c.mesh->GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], 1.5);
}

TEST(OBJReaderTest, ReadsRealModelsWithTheirTextures)
{
    const std::string real = VLD_TESTDATA_REAL;
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << realdata::Absent(real);
    struct Case {
        const char* obj;
        int textures;
        const char* firstTexture;
    };
    const Case cases[] = {
        {"trimesh/fuze.obj", 1, "fuze uv.jpg"},
        {"meshlab/sub.obj", 1, "sub_texture.jpg"},
        {"assimp/OBJ/spider.obj", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj);
        auto r = ReadObj(real + "/" + c.obj);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_GT(r.mesh->GetNumberOfPolys(), 0);
        ASSERT_EQ(r.reader->GetNumberOfTextures(), c.textures);
        if (c.firstTexture) {
            ASSERT_NE(r.reader->GetTextureFilePath(0), nullptr);
            EXPECT_EQ(std::filesystem::path(r.reader->GetTextureFilePath(0)).filename(), c.firstTexture);
        }
        int found = 0;
        for (int i = 0; i < c.textures; ++i)
            found += r.reader->GetTextureFilePath(i) != nullptr;
        EXPECT_EQ(found, c.textures);
        // Every labelled point is a textured point with texture coordinates.
        ASSERT_NE(r.mesh->GetPointData()->GetTCoords(), nullptr);
        for (int label : r.Labels())
            EXPECT_TRUE(label >= -1 && label < c.textures);
    }
}

TEST(OBJReaderTest, EveryRealObjFileLoadsOrIsRefusedWithAMessage)
{
    const std::string real = VLD_TESTDATA_REAL;
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << realdata::Absent(real);
    int loaded = 0;
    // Every .obj file under the real-data folder either loads with all face ids inside the point
    // range or fails with a message naming the file. More than 50 must load.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(real)) {
        if (entry.path().extension() != ".obj")
            continue;
        SCOPED_TRACE(entry.path().string());
        auto r = ReadObj(entry.path().string());
        if (r.ok) {
            ++loaded;
            EXPECT_GT(r.mesh->GetNumberOfPoints(), 0);
            const vtkIdType points = r.mesh->GetNumberOfPoints();
            for (vtkIdType i = 0; i < r.mesh->GetNumberOfPolys(); ++i)
                for (vtkIdType id : r.Face(i))
                    ASSERT_TRUE(id >= 0 && id < points);
        } else {
            EXPECT_NE(r.error.find(entry.path().filename().string()), std::string::npos) << r.error;
        }
    }
    EXPECT_GT(loaded, 50);
}

TEST(OBJReaderTest, ReadsNumberFormatsAsCDoes)
{
    TestFolder dir;
    // The file uses a leading +, a leading or trailing point, exponents, -0 and a fourth
    // coordinate on a v line. 1e-50 underflows to 0 in the float points, while 1e39 exceeds the
    // float range and is refused.
    auto r = ReadObj(dir.Write("a.obj", "v +1.5 -.5 2.\nv 1e-50 1E2 -0\nv 3 4 5 1.0\nf 1 2 3\n"));
    ASSERT_TRUE(r.ok) << r.error;
    double p[3];
    r.mesh->GetPoint(0, p);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[1], -0.5);
    EXPECT_EQ(p[2], 2.0);
    r.mesh->GetPoint(1, p);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 100.0);
    EXPECT_FALSE(ReadObj(dir.Write("b.obj", "v 1e39 0 0\n")).ok);
}

// Inputs the fuzzer found; each once broke an invariant of the output.
TEST(OBJReaderTest, FuzzFindingsStayFixed)
{
    TestFolder dir;
    // A material library that cannot be read left labels pointing at no texture.
    auto r = ReadObj(dir.Write("model.obj", "mtllib m.mtl\no Test\nv 1.864151 -1.219172 -5.532511\n"
                                            "v 0.575869 -0.666304 5.896140\nv 0.940448 1.000000 -1.971128\n"
                                            "usemtl default\nf 1 2 3\n"));
    EXPECT_FALSE(r.ok);
    // Even when the material library cannot be read, no label may reach the number of textures.
    for (int label : r.Labels())
        EXPECT_LT(label, r.reader->GetNumberOfTextures());
}

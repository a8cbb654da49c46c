/*
 * Checks the VTK PLY reader end to end: each test builds PLY files as text or raw bytes in a
 * temporary folder, reads them through ReadPly, and compares the resulting poly data. The
 * comparison covers points, polygons, point and cell arrays, the texture file name, the error flag
 * and the message. Put writes binary values in either byte order and CellIds lists a polygon's
 * point ids, so expected values sit beside the bytes that produce them. Cases span ASCII and both
 * binary orders, attribute naming, element skipping, malformed input, the shared real data files
 * when present, and large binary face lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include "PlyTestSupport.h"
#include "platform/tests/RealTestData.h"

namespace {

// Appends the raw bytes of value, copied in host order and reversed when bigEndian is set.
template <typename T>
void Put(std::string& out, T value, bool bigEndian = false)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // Swaps each byte of the first half with its mirror. For one-byte types the loop runs zero
    // times, so they come out the same either way.
    if (bigEndian)
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    out.append(bytes, sizeof(T));
}

// Returns the point ids of one polygon. Copying them into a vector keeps them after the vtkIdList
// is freed.
std::vector<vtkIdType> CellIds(vtkPolyData* mesh, vtkIdType cell)
{
    vtkNew<vtkIdList> ids;
    mesh->GetPolys()->GetCellAtId(cell, ids);
    return std::vector<vtkIdType>(ids->begin(), ids->end());
}

// Smallest valid mesh: three vertices and one triangle. Its first 21 characters are the ply and
// format lines, which the texture tests rely on when they insert a comment at offset 21.
const char* kTriangle = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                        "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                        "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

} // namespace

// Float coordinates stay float in the output points. With no TextureFile comment, the helper
// reports the name as (null).
TEST(PLYReaderTest, ReadsAsciiTriangleWithItsGeometry)
{
    TempDir dir;
    PlyRead r = ReadPly(dir.Write("t.ply", kTriangle));
    ASSERT_FALSE(r.error) << r.message;
    ASSERT_EQ(r.mesh->GetNumberOfPoints(), 3);
    ASSERT_EQ(r.mesh->GetNumberOfPolys(), 1);
    EXPECT_EQ(r.mesh->GetPoints()->GetDataType(), VTK_FLOAT);
    double p[3];
    r.mesh->GetPoint(1, p);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(CellIds(r.mesh, 0), (std::vector<vtkIdType>{0, 1, 2}));
    EXPECT_EQ(r.texture, "(null)");
}

// Same values as little-endian, big-endian and text, with doubles and shorts
// that the reader converts.
TEST(PLYReaderTest, BinaryByteOrdersAndTextReadTheSame)
{
    // Vertices carry double coordinates and short normals, so each binary vertex is 3×8 + 3×2 = 30
    // bytes. Faces use a uchar count with uint indices.
    const std::string header = "element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
                               "property short nx\nproperty short ny\nproperty short nz\n"
                               "element face 2\nproperty list uchar uint vertex_indices\nend_header\n";
    const double xyz[4][3] = {{0, 0, 0}, {1.5, 0, 0}, {1.5, 2.25, 0}, {0, 2.25, -3}};
    TempDir dir;
    std::map<std::string, std::string> files;
    // Only multi-byte values are reversed for big endian, so the uchar face counts are the same in
    // both files.
    for (bool big : {false, true}) {
        std::string body;
        for (auto& v : xyz) {
            for (double c : v)
                Put(body, c, big);
            for (short n : {short(0), short(-1), short(7)})
                Put(body, n, big);
        }
        // The one-byte count takes no byte-order argument.
        Put<uint8_t>(body, 3);
        for (uint32_t i : {0u, 1u, 2u})
            Put(body, i, big);
        Put<uint8_t>(body, 4);
        for (uint32_t i : {0u, 1u, 2u, 3u})
            Put(body, i, big);
        std::string kind = big ? "binary_big_endian" : "binary_little_endian";
        files[kind] = dir.Write(kind + ".ply", "ply\nformat " + kind + " 1.0\n" + header + body);
    }
    // The text file states the same numbers, with normal 0 -1 7 on every vertex.
    files["ascii"] = dir.Write("ascii.ply", "ply\nformat ascii 1.0\n" + header +
                                                "0 0 0 0 -1 7\n1.5 0 0 0 -1 7\n1.5 2.25 0 0 -1 7\n0 2.25 -3 0 -1 7\n"
                                                "3 0 1 2\n4 0 1 2 3\n");
    for (const auto& [kind, file] : files) {
        SCOPED_TRACE(kind);
        PlyRead r = ReadPly(file);
        ASSERT_FALSE(r.error) << r.message;
        ASSERT_EQ(r.mesh->GetNumberOfPoints(), 4);
        for (int i = 0; i < 4; ++i) {
            double p[3];
            r.mesh->GetPoint(i, p);
            EXPECT_EQ(p[0], xyz[i][0]);
            EXPECT_EQ(p[1], xyz[i][1]);
            EXPECT_EQ(p[2], xyz[i][2]);
        }
        // The short properties nx, ny and nz become the point normals, named Normals and read back
        // as floating values.
        vtkDataArray* normals = r.mesh->GetPointData()->GetNormals();
        ASSERT_NE(normals, nullptr);
        EXPECT_STREQ(normals->GetName(), "Normals");
        EXPECT_EQ(normals->GetComponent(3, 1), -1.0);
        EXPECT_EQ(normals->GetComponent(3, 2), 7.0);
        // A 3-index face and a 4-index face keep their lengths and order.
        EXPECT_EQ(CellIds(r.mesh, 0), (std::vector<vtkIdType>{0, 1, 2}));
        EXPECT_EQ(CellIds(r.mesh, 1), (std::vector<vtkIdType>{0, 1, 2, 3}));
    }
}

TEST(PLYReaderTest, AttributesFollowTheHeader)
{
    TempDir dir;
    // u,v win over s,t; vertex colours stored as floats are truncated; face
    // colours and intensity both exist, with "RGB" the active scalars.
    PlyRead r = ReadPly(dir.Write("a.ply", "ply\nformat ascii 1.0\ncomment TextureFile tex.jpg\n"
                                           "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                           "property float s\nproperty float t\nproperty float u\nproperty float v\n"
                                           "property float red\nproperty float green\nproperty float blue\n"
                                           "element face 1\nproperty list uchar int vertex_indices\n"
                                           "property uchar intensity\nproperty int red\nproperty int green\n"
                                           "property int blue\nend_header\n"
                                           "0 0 0 9 9 0.25 0.5 0.5 1 0\n1 0 0 9 9 0.75 1 1 1 1\n0 1 0 9 9 0 0 0 0 0\n"
                                           "3 0 1 2 17 300 255 0\n"));
    // Traced vertex 0: s and t are 9, u and v are 0.25 and 0.5, and the colour is 0.5 1 0. The
    // face line holds count 3, its indices, intensity 17, then colour 300 255 0.
    ASSERT_FALSE(r.error) << r.message;
    vtkDataArray* tc = r.mesh->GetPointData()->GetTCoords();
    ASSERT_NE(tc, nullptr);
    EXPECT_STREQ(tc->GetName(), "TCoords");
    EXPECT_FLOAT_EQ(tc->GetComponent(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(tc->GetComponent(1, 1), 1.0f);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(r.mesh->GetPointData()->GetScalars());
    ASSERT_NE(rgb, nullptr);
    EXPECT_STREQ(rgb->GetName(), "RGB");
    // Values run component by component, so index 0 is vertex 0's red and index 1 is its green.
    EXPECT_EQ(rgb->GetValue(0), 0); // 0.5 truncated
    EXPECT_EQ(rgb->GetValue(1), 1);
    auto* cellRgb = vtkUnsignedCharArray::SafeDownCast(r.mesh->GetCellData()->GetScalars());
    ASSERT_NE(cellRgb, nullptr);
    EXPECT_STREQ(cellRgb->GetName(), "RGB");
    // 300 keeps only its low byte, 44.
    EXPECT_EQ(cellRgb->GetValue(0), 300 % 256); // the low byte of a wider value
    EXPECT_EQ(cellRgb->GetValue(1), 255);
    // Intensity is kept as its own named array beside the active colour scalars.
    auto* intensity = vtkUnsignedCharArray::SafeDownCast(r.mesh->GetCellData()->GetArray("intensity"));
    ASSERT_NE(intensity, nullptr);
    EXPECT_EQ(intensity->GetValue(0), 17);
    EXPECT_EQ(r.texture, "tex.jpg");
}

// Tries other texture coordinate names: texture_u with texture_v, and s with t, each give TCoords,
// while u alone gives none. The face's only extra property, intensity, then becomes the active
// cell scalars.
TEST(PLYReaderTest, TextureCoordinateNamesAndIntensityAlone)
{
    struct Case {
        const char* props;
        const char* values;
        bool hasTCoords;
        float u;
    } cases[] = {
        {"property float texture_u\nproperty float texture_v\n", "0.5 0.25", true, 0.5f},
        {"property float s\nproperty float t\n", "0.125 1", true, 0.125f},
        {"property float u\n", "0.5", false, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.props);
        // Each case's values are appended to all three vertex lines.
        std::string v = std::string(" ") + c.values + "\n";
        PlyRead r = ReadPly(dir.Write("t.ply", std::string("ply\nformat ascii 1.0\nelement vertex 3\n"
                                                           "property float x\nproperty float y\nproperty float z\n") +
                                                   c.props +
                                                   "element face 1\nproperty list uchar int vertex_indices\n"
                                                   "property uchar intensity\nend_header\n0 0 0" +
                                                   v + "1 0 0" + v + "0 1 0" + v + "3 0 1 2 9\n"));
        ASSERT_FALSE(r.error) << r.message;
        vtkDataArray* tc = r.mesh->GetPointData()->GetTCoords();
        ASSERT_EQ(tc != nullptr, c.hasTCoords);
        if (tc) {
            // Component 0 of vertex 2 is the case's first value.
            EXPECT_FLOAT_EQ(tc->GetComponent(2, 0), c.u);
        }
        ASSERT_NE(r.mesh->GetCellData()->GetScalars(), nullptr);
        EXPECT_STREQ(r.mesh->GetCellData()->GetScalars()->GetName(), "intensity");
    }
}

// TextureFile extraction differs from general comment text. After the keyword exactly one blank or
// tab is dropped and the rest is kept, blanks inside the name stay, and a trailing CR goes. Blanks
// or tabs before the keyword are allowed, the first such comment wins, and a keyword with nothing
// after it gives no name.
TEST(PLYReaderTest, TextureFileCommentRules)
{
    struct Case {
        const char* comments;
        const char* expected;
    } cases[] = {
        {"comment TextureFile a b.jpg\n", "a b.jpg"},
        {"comment TextureFile  lead.jpg\n", " lead.jpg"},
        {"comment    TextureFile x.jpg\r\n", "x.jpg"},
        {"comment\tTextureFile\ttab.jpg\n", "tab.jpg"},
        {"comment made by hand\ncomment TextureFile first.jpg\ncomment TextureFile second.jpg\n", "first.jpg"},
        {"comment TextureFile\n", "(null)"},
        {"comment nothing here\n", "(null)"},
    };
    TempDir dir;
    const std::string rest = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments);
        PlyRead r = ReadPly(dir.Write("t.ply", std::string("ply\nformat ascii 1.0\n") + c.comments + rest));
        ASSERT_FALSE(r.error) << r.message;
        EXPECT_EQ(r.texture, c.expected);
    }
}

// One reader object is reused for three files. Each Update recomputes the texture name and the
// output instead of keeping the previous read's.
TEST(PLYReaderTest, ANewReadReplacesTheTextureName)
{
    TempDir dir;
    // Offset 21 is just after the format line, so the comment lands inside the header.
    std::string withTexture = std::string(kTriangle).insert(21, "comment TextureFile t.jpg\n");
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(dir.Write("a.ply", withTexture).c_str());
    reader->Update();
    ASSERT_STREQ(reader->GetTextureFileName(), "t.jpg");
    reader->SetFileName(dir.Write("b.ply", kTriangle).c_str());
    reader->Update();
    // The second file has no TextureFile comment, so the name from the first read is gone.
    EXPECT_EQ(reader->GetTextureFileName(), nullptr);
    // A failed read leaves an empty output, not the last mesh.
    reader->SetFileName(dir.Name("missing.ply").c_str());
    reader->Update();
    // A file that cannot be opened leaves zero points rather than the triangle from before.
    EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 0);
}

// The static lookup returns a copy that the caller frees with free. It gives a name only when the
// header has both a TextureFile comment and s, t coordinates. It returns null for a plain mesh, a
// missing file or a null name.
TEST(PLYReaderTest, ReadTextureFileNameNeedsTextureCoordinates)
{
    TempDir dir;
    std::string plain = std::string(kTriangle).insert(21, "comment TextureFile t.jpg\n");
    std::string withUv = "ply\nformat ascii 1.0\ncomment TextureFile t.jpg\nelement vertex 1\nproperty float x\n"
                         "property float y\nproperty float z\nproperty float s\nproperty float t\nend_header\n"
                         "0 0 0 0 0\n";
    char* none = vtkPLYReaderD::ReadTextureFileName(dir.Write("plain.ply", plain).c_str());
    EXPECT_EQ(none, nullptr);
    char* name = vtkPLYReaderD::ReadTextureFileName(dir.Write("uv.ply", withUv).c_str());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "t.jpg");
    free(name);
    EXPECT_EQ(vtkPLYReaderD::ReadTextureFileName(dir.Name("missing.ply").c_str()), nullptr);
    EXPECT_EQ(vtkPLYReaderD::ReadTextureFileName(nullptr), nullptr);
}

// Polygons keep their points and order; an empty face is an empty cell; a
// count wider than a byte keeps all its indices (not the count modulo 256).
TEST(PLYReaderTest, FacesKeepTheirSize)
{
    // 300 vertices let the third face use every one. The int count type lets that face state 300,
    // which a byte count would wrap to 44.
    TempDir dir;
    std::string file = "ply\nformat ascii 1.0\nelement vertex 300\nproperty float x\nproperty float y\n"
                       "property float z\nelement face 3\nproperty list int int vertex_indices\nend_header\n";
    for (int i = 0; i < 300; ++i)
        file += std::to_string(i) + " 0 0\n";
    // Faces: four indices in reverse order, an empty face, then 300 indices.
    file += "4 3 2 1 0\n0\n300";
    for (int i = 0; i < 300; ++i)
        file += " " + std::to_string(i);
    file += "\n";
    PlyRead r = ReadPly(dir.Write("f.ply", file));
    ASSERT_FALSE(r.error) << r.message;
    ASSERT_EQ(r.mesh->GetNumberOfPolys(), 3);
    EXPECT_EQ(CellIds(r.mesh, 0), (std::vector<vtkIdType>{3, 2, 1, 0}));
    // A zero-count face still adds a cell, so later cell numbers match face numbers in the file.
    EXPECT_TRUE(CellIds(r.mesh, 1).empty());
    EXPECT_EQ(CellIds(r.mesh, 2).size(), 300u);
}

// Elements the reader does not use are passed over wherever they stand, in
// text and binary files; "face" may also come before "vertex".
TEST(PLYReaderTest, OtherElementsAreSkippedWhereverTheyStand)
{
    // Text: face precedes vertex, and unused edge and tristrips elements follow. The tristrips
    // list carries -1 without causing an error, since it is skipped.
    TempDir dir;
    const std::string text = "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int vertex_indices\n"
                             "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                             "element edge 2\nproperty int vertex1\nproperty int vertex2\n"
                             "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
                             "3 0 1 2\n0 0 0\n1 0 0\n0 1 0\n0 1\n1 2\n4 0 1 2 -1\n";
    // Binary: an edge element with an int and a uchar-counted short list sits between vertex and
    // face, so it must be passed over instance by instance, 4 + 1 + 2×2 = 9 bytes each here.
    std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                         "property float y\nproperty float z\nelement edge 2\nproperty int vertex1\n"
                         "property list uchar short junk\nelement face 1\nproperty list uchar int vertex_indices\n"
                         "end_header\n";
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        Put(binary, v);
    for (int e = 0; e < 2; ++e) {
        Put<int32_t>(binary, 7);
        Put<uint8_t>(binary, 2);
        Put<int16_t>(binary, 1);
        Put<int16_t>(binary, 2);
    }
    // The face lists 2 1 0, and point 2 is (0,1,0), which is checked below.
    Put<uint8_t>(binary, 3);
    for (int32_t i : {2, 1, 0})
        Put(binary, i);
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"text", text}, {"binary", binary}}) {
        SCOPED_TRACE(name);
        PlyRead r = ReadPly(dir.Write(name + ".ply", bytes));
        ASSERT_FALSE(r.error) << r.message;
        ASSERT_EQ(r.mesh->GetNumberOfPoints(), 3);
        ASSERT_EQ(r.mesh->GetNumberOfPolys(), 1);
        double p[3];
        r.mesh->GetPoint(2, p);
        EXPECT_EQ(p[1], 1.0);
    }
}

// A face element with zero instances gives points and no polygons.
TEST(PLYReaderTest, PointCloudsHaveNoPolygons)
{
    TempDir dir;
    PlyRead r = ReadPly(dir.Write("p.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\n"
                                           "property float y\nproperty float z\nelement face 0\n"
                                           "property list uchar int vertex_indices\nend_header\n1 2 3\n4 5 6\n"));
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), 2);
    EXPECT_EQ(r.mesh->GetNumberOfPolys(), 0);
}

// A file whose data do not match its header, or that is no PLY file at all,
// is an error naming the file and the fault, with an empty output.
TEST(PLYReaderTest, MalformedFilesAreRefusedWithAMessage)
{
    // Each case pairs a fault with a phrase its message must contain. The message must also
    // contain the file path, and the output must be empty.
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string faceList = "element face 1\nproperty list uchar int vertex_indices\n";
    auto ascii = [&](const std::string& decl, const std::string& data) {
        return "ply\nformat ascii 1.0\n" + decl + "end_header\n" + data;
    };
    // Seven floats where three vertices need nine, so 28 bytes of the 36 required.
    std::string truncatedBinary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + xyz + "end_header\n";
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f})
        Put(truncatedBinary, v);
    // A uint list count of 0xFFFFFFF0 followed by one index, so the count claims far more data
    // than the file holds.
    std::string hugeList = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n" + xyz +
                           "element face 1\nproperty list uint int vertex_indices\nend_header\n";
    for (float v : {0.f, 0.f, 0.f})
        Put(hugeList, v);
    Put<uint32_t>(hugeList, 0xFFFFFFF0u);
    Put<int32_t>(hugeList, 0);
    // A big-endian face that declares three indices but holds one.
    std::string cutList = "ply\nformat binary_big_endian 1.0\nelement vertex 3\n" + xyz + faceList + "end_header\n";
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        Put(cutList, v, true);
    Put<uint8_t>(cutList, 3);
    Put<int32_t>(cutList, 0, true);

    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "empty"},
        {"not ply", "solid cube\nendsolid\n", "not a PLY file"},
        {"format with four words", "ply\nformat ascii 1.0 extra\nend_header\n", "format line"},
        {"unknown format", "ply\nformat binary 1.0\nend_header\n", "unknown format"},
        {"no format", "ply\nelement vertex 1\n" + xyz + "end_header\n0 0 0\n", "no format line"},
        {"property before element", ascii("property float x\n", ""), "before any element"},
        {"element without count", ascii("element vertex\n", ""), "element line"},
        {"negative count", ascii("element vertex -3\n" + xyz, "0 0 0\n"), "negative count"},
        {"count beyond the file", ascii("element vertex 100000\n" + xyz, "0 0 0\n"), "more than the rest"},
        {"duplicate element", ascii("element vertex 1\n" + xyz + "element vertex 1\n" + xyz, "0 0 0\n0 0 0\n"),
         "declared twice"},
        {"no z", ascii("element vertex 1\nproperty float x\nproperty float y\n", "0 0\n"), "Cannot read geometry"},
        {"no vertices", ascii("element vertex 0\n" + xyz, ""), "no vertices"},
        {"face without indices", ascii("element vertex 1\n" + xyz + "element face 1\nproperty int a\n", "0 0 0\n5\n"),
         "no vertex_indices"},
        {"missing face line", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 1 0\n"),
         "unexpected end of file"},
        {"too few values", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0\n0 1 0\n3 0 1 2\n"),
         "too few values"},
        {"list longer than its line", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n"),
         "too few values"},
        {"not a number", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 x 0\n3 0 1 2\n"),
         "not a number"},
        {"negative list count", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 1 0\n-1 0\n"),
         "negative count"},
        {"index beyond vertices", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"),
         "refers to vertex 3"},
        {"negative index", ascii("element vertex 3\n" + xyz + faceList, "0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n"),
         "refers to vertex -1"},
        {"unknown binary type",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty int16 w\n" + xyz + "end_header\n" +
             std::string(14, '\0'),
         "unknown type"},
        {"unknown list type", ascii("element vertex 1\n" + xyz + "element face 1\nproperty list uchar int64 vertex_indices\n",
                                    "0 0 0\n1 0\n"),
         "unknown type"},
        {"truncated binary", truncatedBinary, "more than the rest of the file"},
        {"list count beyond the file", hugeList, "Premature EOF while reading int or int32."},
        {"list cut short", cutList, "Premature EOF while reading int or int32."},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.Write("bad.ply", c.bytes);
        PlyRead r = ReadPly(file);
        EXPECT_TRUE(r.error);
        // Both the path and the fault phrase must appear in one message.
        EXPECT_NE(r.message.find(file), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(r.mesh->GetNumberOfPoints(), 0);
        EXPECT_EQ(r.mesh->GetNumberOfCells(), 0);
    }
}

// Three error paths: a path that does not exist, a folder in place of a file, and no file name at
// all. The last goes through a bare reader with an error observer.
TEST(PLYReaderTest, MissingFileOrNoNameIsAnError)
{
    TempDir dir;
    PlyRead missing = ReadPly(dir.Name("nothing.ply"));
    EXPECT_TRUE(missing.error);
    EXPECT_NE(missing.message.find("Could not open PLY file"), std::string::npos);
    EXPECT_NE(missing.message.find("nothing.ply"), std::string::npos);
    PlyRead folder = ReadPly(dir.Path());
    EXPECT_TRUE(folder.error);

    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(reader);
    reader->Update();
    EXPECT_TRUE(observer->GetError());
    EXPECT_NE(observer->GetErrorMessage().find("A File Name must be specified."), std::string::npos);
}

// Every PLY file of the shared test data is read without a crash: a valid one
// loads, a malformed one is refused with a message. Refused, and why:
//   assimp/PLY/issue623.ply: its vertex element declares a vertex_indices list
//     that the vertex lines do not hold ("too few values").
//   assimp/invalid/crash-30d6....ply: a header cut off by binary garbage.
//   assimp/invalid/empty.ply: zero bytes.
//   trimesh/empty.ply, trimesh/emptyIO/ply_empty_bin.ply: no vertices.
//   trimesh/emptyIO/ply_empty_header.ply: no vertex element at all.
TEST(PLYReaderTest, RealFilesLoadOrAreRefused)
{
    // Without the shared data folder, the test is skipped rather than failed.
    const std::string root = RealDataFolder();
    if (root.empty())
        GTEST_SKIP() << realdata::Missing();
    // Files expected to fail, with each reason given in the comment above the test.
    const std::set<std::string> refused = {
        "assimp/PLY/issue623.ply",
        "assimp/invalid/crash-30d6d0f7c529b3b66b4131700b7a4580cd7082df.ply",
        "assimp/invalid/empty.ply",
        "trimesh/empty.ply",
        "trimesh/emptyIO/ply_empty_bin.ply",
        "trimesh/emptyIO/ply_empty_header.ply",
    };
    // Expected points and polygons of a few files with known contents.
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"meshlab/screwdriver.ply", {6789, 13574}},
        {"happly/platonic_shelf_big_endian.ply", {50, 50}},
        {"happly/platonic_shelf.ply", {50, 50}},
        {"derived/mesh-labeler_Example_01.ply", {50643, 99999}},
        {"iosseg/003_L.ply", {8354, 16000}},
        {"trimesh/fuze_ascii.ply", {502, 1000}},
        {"meshlab/brain.ply", {18844, 0}},
    };
    // Every file is tried. Membership in refused or sizes decides what is checked.
    const char* files[] = {
        "assimp/PLY/Wuson.ply", "assimp/PLY/cube.ply", "assimp/PLY/cube_binary.ply",
        "assimp/PLY/cube_binary_header_with_RN_newline.ply", "assimp/PLY/cube_binary_starts_with_nl.ply",
        "assimp/PLY/cube_uv.ply", "assimp/PLY/float-color.ply", "assimp/PLY/issue623.ply", "assimp/PLY/points.ply",
        "assimp/invalid/crash-30d6d0f7c529b3b66b4131700b7a4580cd7082df.ply", "assimp/invalid/empty.ply",
        "derived/mesh-labeler_Example_01.ply", "happly/platonic_shelf.ply", "happly/platonic_shelf_ascii.ply",
        "happly/platonic_shelf_big_endian.ply", "happly/spot_quad.ply", "iosseg/003_L.ply", "iosseg/003_L_white.ply",
        "iosseg/003_U.ply", "meshlab/Laurana50k.ply", "meshlab/T.ply", "meshlab/TextureDouble.ply",
        "meshlab/TextureSingle.ply", "meshlab/brain.ply", "meshlab/bunny2.ply", "meshlab/many_small_holes.ply",
        "meshlab/non_manif_hole.ply", "meshlab/normalmap/uccello200.ply", "meshlab/screwdriver.ply",
        "meshlab/texturedknot.ply", "trimesh/BoxTextured.ply", "trimesh/bunny.ply", "trimesh/cube_blender_uv.ply",
        "trimesh/cube_blender_uv_meshlab.ply", "trimesh/empty.ply", "trimesh/emptyIO/ply_empty_bin.ply",
        "trimesh/emptyIO/ply_empty_header.ply", "trimesh/fuze.ply", "trimesh/fuze_ascii.ply", "trimesh/metadata.ply",
        "trimesh/multi.ply", "trimesh/plane.ply", "trimesh/points_ascii_with_lists.ply",
        "trimesh/points_emptyface.ply", "trimesh/suzanne.ply",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        PlyRead r = ReadPly(root + "/" + name);
        // A refused file needs an error flag, a non-empty message and no points.
        if (refused.count(name)) {
            EXPECT_TRUE(r.error);
            EXPECT_FALSE(r.message.empty());
            EXPECT_EQ(r.mesh->GetNumberOfPoints(), 0);
            continue;
        }
        // Every other file must load with points. Polygon counts are checked only where sizes
        // lists them, and a zero there marks a point cloud.
        EXPECT_FALSE(r.error) << r.message;
        EXPECT_GT(r.mesh->GetNumberOfPoints(), 0);
        auto it = sizes.find(name);
        if (it != sizes.end()) {
            EXPECT_EQ(r.mesh->GetNumberOfPoints(), it->second.first);
            EXPECT_EQ(r.mesh->GetNumberOfPolys(), it->second.second);
        }
    }
    // The texture names keep the blanks the comments hold after the keyword.
    EXPECT_EQ(ReadPly(root + "/trimesh/fuze.ply").texture, "  fuze uv.jpg ");
    EXPECT_EQ(ReadPly(root + "/meshlab/texturedknot.ply").texture, "TextureDouble_A.png");
}

// Binary faces of a size past the reader's batches and read buffer, in both
// byte orders and with byte or int counts: every face comes back whole, and
// a bad index or a cut is reported for the face where it occurs.
TEST(PLYReaderTest, ManyBinaryFacesComeBackWhole)
{
    // 50000 faces of 3 to 8 indices over 200 vertices. faceId keeps each index in 0..199, so the
    // intact file is valid.
    TempDir dir;
    const int nPoints = 200, nFaces = 50000;
    auto faceSize = [](int f) { return 3 + f % 6; };
    auto faceId = [&](int f, int k) { return (f * 7 + k * 13) % nPoints; };
    for (bool big : {false, true}) {
        for (bool byteCount : {true, false}) {
            SCOPED_TRACE(std::string(big ? "big" : "little") + (byteCount ? " uchar" : " int"));
            std::string header = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                                 " 1.0\nelement vertex " + std::to_string(nPoints) +
                                 "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                                 std::to_string(nFaces) + "\nproperty list " + (byteCount ? "uchar" : "int") +
                                 " int vertex_indices\nend_header\n";
            std::string body;
            for (int i = 0; i < nPoints; ++i)
                for (float v : {float(i), 1.0f, 2.0f})
                    Put(body, v, big);
            // badAt marks the start of face 45000, and cutAt marks three bytes into face 45010.
            size_t badAt = 0, cutAt = 0;
            for (int f = 0; f < nFaces; ++f) {
                if (f == 45000)
                    badAt = body.size();
                if (f == 45010)
                    cutAt = body.size() + 3;
                // The count is one byte or four depending on the case, which shifts every later
                // offset.
                if (byteCount)
                    Put(body, static_cast<uint8_t>(faceSize(f)), big);
                else
                    Put(body, static_cast<int32_t>(faceSize(f)), big);
                for (int k = 0; k < faceSize(f); ++k)
                    Put(body, static_cast<int32_t>(faceId(f, k)), big);
            }
            PlyRead r = ReadPly(dir.Write("many.ply", header + body));
            ASSERT_FALSE(r.error) << r.message;
            ASSERT_EQ(r.mesh->GetNumberOfPolys(), nFaces);
            // Faces on both sides of 4096, plus early, middle and last faces, are compared id by
            // id.
            for (int f : {0, 1, 4095, 4096, 4097, 30001, nFaces - 1}) {
                std::vector<vtkIdType> expected;
                for (int k = 0; k < faceSize(f); ++k)
                    expected.push_back(faceId(f, k));
                EXPECT_EQ(CellIds(r.mesh, f), expected) << "face " << f;
            }

            // The first index of face 45000 points past the vertices.
            std::string bad = body;
            // Skipping the count's 1 or 4 bytes reaches the face's first index, which is
            // overwritten with 200, one past the last vertex.
            const size_t idAt = badAt + (byteCount ? 1 : 4);
            std::string replaced;
            Put(replaced, static_cast<int32_t>(nPoints), big);
            bad.replace(idAt, 4, replaced);
            r = ReadPly(dir.Write("bad.ply", header + bad));
            EXPECT_TRUE(r.error);
            EXPECT_NE(r.message.find("face 45000 refers to vertex 200"), std::string::npos) << r.message;

            // Cut inside face 45010: the cut is what is reported.
            r = ReadPly(dir.Write("cut.ply", header + bad.substr(0, cutAt)));
            // The cut copy still carries the bad index of face 45000, yet the message names the
            // premature end at face 45010. Three bytes in lands inside the int count, or inside
            // the first index after a uchar count.
            EXPECT_TRUE(r.error);
            EXPECT_NE(r.message.find("instance 45010: PLY error reading file. Premature EOF"), std::string::npos)
                << r.message;
        }
    }
}

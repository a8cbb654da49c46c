/*
 * Tests drive vtkThreeJSWriter through the Write helper, which builds a fresh writer, sets its
 * options, attaches an error observer and returns whether an error event fired and with what
 * message. Each test then reads the files that were written. ASCII output (file type 1) is checked
 * byte for byte and also by parsing it as JSON with Qt. Binary output (type 2) is a JSON metadata
 * file plus a .bin buffer, and its header, sections and padding are decoded with the little-endian
 * helpers U32 and F32. FiveTriangles builds the shared fixture mesh, and the other tests cover
 * seam removal, non-triangle cells, error messages, full disks, setter clamping and
 * locale-independent number formatting.
 */
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "TestFolder.h"
#include "vtkErrorObserver.h"
#include "vtkThreeJSWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkVertex.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <locale>
#include <set>

namespace {

// Five points, three triangles; texture coordinates u = x / 4, v = y / 4; normals along z
// except point 1 (-z) and point 2 (zero).
vtkSmartPointer<vtkPolyData> FiveTriangles(bool withNormals)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    // Texture coordinates are derived from these positions. For example, point 1 at (1.5, 0, 0)
    // gets uv (0.375, 0), which the ASCII and binary tests look for as 0.375000.
    const double xyz[5][3] = {{0, 0, 0}, {1.5, 0, 0}, {1, 1, 0}, {0, 2, 0.25}, {2, 2, 0}};
    for (auto& p : xyz)
        points->InsertNextPoint(p);
    mesh->SetPoints(points);
    vtkNew<vtkCellArray> polys;
    // The first two triangles share edge 0-2 and the first and third share edge 1-2, so every
    // point is used and all indices stay below 5.
    const vtkIdType tris[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}};
    for (auto& t : tris)
        polys->InsertNextCell(3, t);
    mesh->SetPolys(polys);
    vtkNew<vtkFloatArray> tc;
    tc->SetNumberOfComponents(2);
    for (auto& p : xyz)
        tc->InsertNextTuple2(p[0] / 4, p[1] / 4);
    mesh->GetPointData()->SetTCoords(tc);
    if (withNormals) {
        vtkNew<vtkFloatArray> n;
        n->SetNumberOfComponents(3);
        // Point 2's zero vector and point 3's non-unit vector show how components are quantized.
        // The binary test expects 64 for point 3's x, which is 0.5 scaled directly, not the x of
        // the normalized vector.
        const float normals[5][3] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {0.5f, 0, 1}, {0, 0, 1}};
        for (auto& v : normals)
            n->InsertNextTuple3(v[0], v[1], v[2]);
        mesh->GetPointData()->SetNormals(n);
    }
    return mesh;
}

// Outcome of one Write call, read from the observer after the writer returns.
struct WriteResult {
    bool error = false;
    std::string message;
};

// An empty path skips SetFileName so the missing-name error can be provoked. A null texture is
// passed through to SetTextureFileName unchanged. A new writer per call keeps settings from one
// test out of the next.
WriteResult Write(vtkPolyData* mesh, const std::string& path, int type, const char* texture = nullptr,
                  bool removeSeams = false)
{
    auto writer = vtkSmartPointer<vtkThreeJSWriter>::New();
    // Take adopts the reference that New returned, so the smart pointer is the observer's only
    // owner and it is not leaked.
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    writer->AddObserver(vtkCommand::ErrorEvent, observer);
    writer->SetInputData(mesh);
    if (!path.empty())
        writer->SetFileName(path.c_str());
    writer->SetFileType(type);
    writer->SetTextureFileName(texture);
    writer->SetRemoveSeams(removeSeams);
    writer->Write();
    // The observer is attached before Write, so any ErrorEvent raised while writing is recorded
    // here.
    return {observer->GetError(), observer->GetErrorMessage()};
}

// A parse failure is recorded as a non-fatal failure with Qt's error text, and the test goes on. A
// document that fails to parse or is not an object yields an empty object.
QJsonObject ParseJson(const std::string& text)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// Non-numeric elements become 0 through toInt, so a wrong type shows up as a mismatched vector
// rather than a crash.
std::vector<int> Ints(const QJsonArray& array)
{
    std::vector<int> out;
    for (const auto& v : array)
        out.push_back(v.toInt());
    return out;
}

// Little-endian read: byte at+3 is shifted in first and byte at ends up lowest, so bytes 05 00 00
// 00 give 5. Using at() throws on a short buffer instead of reading past its end.
uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b.at(at + size_t(i)));
    return v;
}

// The four bytes are reinterpreted as a float bit pattern with memcpy, so 1.5f is recognized from
// its stored bits.
float F32(const std::string& b, size_t at)
{
    uint32_t bits = U32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// True when every '\n' directly follows a '\r'. A '\n' at index 0 fails. A lone '\r' is not
// checked, and an empty string passes.
bool OnlyCrLfLineEnds(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

} // namespace

TEST(ThreeJSWriterTest, AsciiFileFollowsTheLayout)
{
    TestFolder dir;
    auto mesh = FiveTriangles(false);
    // The texture path mixes '/' and '\\' separators, and the material must still name only
    // tex.jpg.
    auto result = Write(mesh, dir.File("upper.js"), 1, "/some/folder\\tex.jpg");
    ASSERT_FALSE(result.error) << result.message;
    const std::string text = ReadWholeFile(dir.File("upper.js"));
    // rfind with start position 0 can only match at index 0, so comparing the result with 0 makes
    // this a prefix check.
    EXPECT_EQ(text.rfind("{\r\n\r\n    \"metadata\" :\r\n    {\r\n"
                         "        \"formatVersion\" : 3.1,\r\n"
                         "        \"sourceFile\"    : \"upper.js\",\r\n"
                         "        \"generatedBy\"   : \"ROVOVUVazeduvir\",\r\n"
                         "        \"vertices\"      : 5,\r\n",
                         0),
              0u)
        << text.substr(0, 300);
    EXPECT_NE(text.find("    },\r\n\r\n    \"scale\" : 1.000000,\r\n\r\n    \"materials\": [\t{\r\n"
                        "\t\"DbgColor\" : 15658734,\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\"transparent\" : true\r\n\t}],\r\n\r\n    \"vertices\": [0.000000,0.000000,0.000000,"
                        "1.500000,0.000000,0.000000,"),
              std::string::npos);
    EXPECT_NE(text.find("\"uvs\": [[0.000000,0.000000,0.375000,0.000000,"), std::string::npos);
    EXPECT_TRUE(OnlyCrLfLineEnds(text));
    // The ASCII file ends at the closing brace with no final newline, unlike the binary metadata
    // file.
    EXPECT_EQ(text.substr(text.size() - 5), "\r\n\r\n}");

    const QJsonObject json = ParseJson(text);
    const QJsonObject meta = json["metadata"].toObject();
    EXPECT_EQ(meta["faces"].toInt(), 3);
    EXPECT_EQ(meta["uvs"].toInt(), 5);
    EXPECT_EQ(meta["materials"].toInt(), 1);
    EXPECT_EQ(json["materials"].toArray()[0].toObject()["mapDiffuse"].toString(), "tex.jpg");
    // Each face takes 8 ints: a type word, three vertex indices, material 0, then three uv
    // indices. The uv indices equal the vertex indices because texture coordinates are stored per
    // point.
    EXPECT_EQ(Ints(json["faces"].toArray()),
              (std::vector<int>{10, 0, 1, 2, 0, 0, 1, 2, 10, 0, 2, 3, 0, 0, 2, 3, 10, 1, 4, 2, 0, 1, 4, 2}));
    // 5 points times 3 coordinates gives 15 numbers. The uvs are one nested array of 5 times 2
    // values.
    EXPECT_EQ(json["vertices"].toArray().size(), 15);
    EXPECT_EQ(json["uvs"].toArray()[0].toArray().size(), 10);
    for (const char* key : {"morphTargets", "morphColors", "normals", "colors"})
        EXPECT_TRUE(json[key].toArray().isEmpty()) << key;
}

TEST(ThreeJSWriterTest, AsciiWithoutTextureAndEmptyMesh)
{
    TestFolder dir;
    ASSERT_FALSE(Write(FiveTriangles(false), dir.File("a.js"), 1).error);
    QJsonObject json = ParseJson(ReadWholeFile(dir.File("a.js")));
    EXPECT_EQ(json["metadata"].toObject()["uvs"].toInt(), 0);
    // No texture, so the material names none (not even an empty one).
    EXPECT_FALSE(json["materials"].toArray()[0].toObject().contains("mapDiffuse"));
    // Without a texture the faces shrink to 5 ints with type word 2, and the mesh's texture
    // coordinates are not written.
    EXPECT_EQ(Ints(json["faces"].toArray()), (std::vector<int>{2, 0, 1, 2, 0, 2, 0, 2, 3, 0, 2, 1, 4, 2, 0}));
    EXPECT_NE(ReadWholeFile(dir.File("a.js")).find("\"uvs\": [],"), std::string::npos);

    // Points and polys that exist but are empty are written without error, as empty vertices and
    // faces arrays.
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    empty->SetPoints(vtkNew<vtkPoints>());
    empty->SetPolys(vtkNew<vtkCellArray>());
    ASSERT_FALSE(Write(empty, dir.File("e.js"), 1).error);
    const std::string text = ReadWholeFile(dir.File("e.js"));
    EXPECT_NE(text.find("\"vertices\": [],"), std::string::npos);
    EXPECT_NE(text.find("\"faces\": []\r\n\r\n}"), std::string::npos);
    EXPECT_TRUE(ParseJson(text)["faces"].toArray().isEmpty());
}

TEST(ThreeJSWriterTest, BinaryBufferFollowsTheLayout)
{
    TestFolder dir;
    // Only the last extension is replaced when naming the buffer, so model.upper.js becomes
    // model.upper.bin.
    ASSERT_FALSE(Write(FiveTriangles(true), dir.File("model.upper.js"), 2, "tex.jpg").error);
    const std::string meta = ReadWholeFile(dir.File("model.upper.js"));
    EXPECT_TRUE(OnlyCrLfLineEnds(meta));
    EXPECT_EQ(meta.substr(meta.size() - 3), "}\r\n");
    const QJsonObject json = ParseJson(meta);
    EXPECT_EQ(json["buffers"].toString(), "model.upper.bin");
    EXPECT_FALSE(json.contains("scale"));
    EXPECT_EQ(json["metadata"].toObject()["normals"].toInt(), 5);
    const QJsonObject material = json["materials"].toArray()[0].toObject();
    EXPECT_EQ(material["mapDiffuse"].toString(), "tex.jpg");
    EXPECT_DOUBLE_EQ(material["specularCoef"].toDouble(), 154.901961);

    const std::string b = ReadWholeFile(dir.File("model.upper.bin"));
    // The header is 64 bytes, so a shorter file fails here before any section is read.
    ASSERT_GE(b.size(), 64u);
    EXPECT_EQ(b.substr(0, 12), "Three.js 003");
    // Bytes 12 to 19 are single-byte values. 64 matches the header length, 4 and 1 match the float
    // vertex and int8 normal widths read below, the next four 4s match float uvs and uint32
    // indices, and 2 matches 6 material bytes for 3 faces.
    EXPECT_EQ(std::vector<int>(b.begin() + 12, b.begin() + 20), (std::vector<int>{64, 4, 1, 4, 4, 4, 4, 2}));
    // Three counts follow at bytes 20, 24 and 28. Each is 5 here because points, normals and uvs
    // are all one per point.
    EXPECT_EQ(U32(b, 20), 5u);
    EXPECT_EQ(U32(b, 24), 5u);
    EXPECT_EQ(U32(b, 28), 5u);
    // Eight face counts at bytes 32 to 60. Only the one at 44 holds the 3 triangles; the next test
    // maps each slot to a normals and uvs combination.
    const uint32_t classes[8] = {U32(b, 32), U32(b, 36), U32(b, 40), U32(b, 44),
                                 U32(b, 48), U32(b, 52), U32(b, 56), U32(b, 60)};
    EXPECT_EQ(std::vector<uint32_t>(classes, classes + 8), (std::vector<uint32_t>{0, 0, 0, 3, 0, 0, 0, 0}));
    // The vertex section is 5 times 3 floats, 60 bytes. Point 1's x is the fourth float, at offset
    // 12.
    size_t at = 64;
    EXPECT_FLOAT_EQ(F32(b, at + 12), 1.5f);
    at += 60;
    // 15 normal bytes, then one byte of padding.
    EXPECT_EQ(int(int8_t(b[at + 2])), 127);
    EXPECT_EQ(int(int8_t(b[at + 5])), -127);
    EXPECT_EQ(int(int8_t(b[at + 6])), 0);
    EXPECT_EQ(int(int8_t(b[at + 9])), 64);  // floor(0.5 * 127 + 0.5)
    EXPECT_EQ(b[at + 15], '\0');
    at += 16;
    // The uv section is 5 times 2 floats, 40 bytes. Offset 8 is point 1's u.
    EXPECT_FLOAT_EQ(F32(b, at + 8), 0.375f);
    at += 40;
    // Each index section holds 9 uint32 corners, 36 bytes. The vertex, normal and uv sections
    // repeat the same ids because all three are indexed per point.
    const std::vector<uint32_t> corners = {0, 1, 2, 0, 2, 3, 1, 4, 2};
    for (int section = 0; section < 3; ++section) {  // vertex, normal and uv indices
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(U32(b, at + 4 * i), corners[i]) << section;
        at += 36;
    }
    EXPECT_EQ(b.size(), at + 8);  // 6 material bytes + 2 padding
    // The material indices are 0 and the padding is zero, so the tail is all zero bytes.
    EXPECT_EQ(b.substr(at), std::string(8, '\0'));
}

TEST(ThreeJSWriterTest, BinaryFaceClassFollowsNormalsAndUVs)
{
    struct Case {
        bool normals;
        const char* texture;
        int classOffset;
    };
    // The slot holding the 3 triangles moves from 32 with neither attribute, to 36 with normals,
    // 40 with uvs and 44 with both.
    const Case cases[] = {{false, nullptr, 32}, {true, nullptr, 36}, {false, "t.jpg", 40}, {true, "t.jpg", 44}};
    TestFolder dir;
    for (const Case& c : cases) {
        ASSERT_FALSE(Write(FiveTriangles(c.normals), dir.File("m.js"), 2, c.texture).error);
        // Every case rewrites m.js and its m.bin, so only the current case's buffer is read.
        const std::string b = ReadWholeFile(dir.File("m.bin"));
        for (int offset = 32; offset < 64; offset += 4)
            EXPECT_EQ(U32(b, size_t(offset)), offset == c.classOffset ? 3u : 0u) << c.classOffset;
        const size_t normalBytes = c.normals ? 16 : 0, uvBytes = c.texture ? 40 : 0;
        const size_t indexSections = 1 + (c.normals ? 1 : 0) + (c.texture ? 1 : 0);
        // For example, with normals and texture the size is 64+60+16+40+36*3+8 = 296, and with
        // neither it is 64+60+36+8 = 168.
        EXPECT_EQ(b.size(), 64 + 60 + normalBytes + uvBytes + 36 * indexSections + 8);
    }
}

TEST(ThreeJSWriterTest, SeamRemovalSharesPositionsButKeepsInputUVs)
{
    // Two triangles over an edge whose points are duplicated (a texture seam).
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    // Points 3 and 4 repeat the positions of points 1 and 2, but below they get their own texture
    // coordinates (0.3 and 0.4 against 0.1 and 0.2).
    for (auto p : {std::array<double, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
        points->InsertNextPoint(p.data());
    mesh->SetPoints(points);
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {3, 5, 4};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    mesh->SetPolys(polys);
    vtkNew<vtkFloatArray> tc;
    tc->SetNumberOfComponents(2);
    for (int i = 0; i < 6; ++i)
        tc->InsertNextTuple2(i * 0.1, 0);
    mesh->GetPointData()->SetTCoords(tc);
    TestFolder dir;
    // The last argument turns on seam removal for an ASCII write with a texture.
    ASSERT_FALSE(Write(mesh, dir.File("s.js"), 1, "t.jpg", true).error);
    const QJsonObject json = ParseJson(ReadWholeFile(dir.File("s.js")));
    // The two duplicated positions merge, leaving 4 vertices, while all 6 uvs are kept.
    EXPECT_EQ(json["metadata"].toObject()["vertices"].toInt(), 4);
    EXPECT_EQ(json["metadata"].toObject()["uvs"].toInt(), 6);
    const std::vector<int> faces = Ints(json["faces"].toArray());
    // Two faces of 8 ints each.
    ASSERT_EQ(faces.size(), 16u);
    EXPECT_EQ(faces[1 + 1], faces[8 + 1 + 0]);  // point 1 and point 3 merged
    // The second face's uv indices are the input ids 3, 5 and 4, not the merged ones.
    EXPECT_EQ(std::vector<int>(faces.begin() + 13, faces.end()), (std::vector<int>{3, 5, 4}));
    // No cell arrays are left on the caller's mesh after writing with seam removal.
    EXPECT_EQ(mesh->GetCellData()->GetNumberOfArrays(), 0);
}

TEST(ThreeJSWriterTest, ErrorsAreReported)
{
    TestFolder dir;
    auto mesh = FiveTriangles(false);
    // An empty path means no file name is set at all.
    EXPECT_NE(Write(mesh, "", 1).message.find("Please specify FileName to write."), std::string::npos);
    EXPECT_NE(Write(vtkNew<vtkPolyData>(), dir.File("x.js"), 1).message.find("No data to write!"),
              std::string::npos);
    EXPECT_NE(Write(mesh, dir.File("no/such/x.js"), 1).message.find("Unable to open file for writing."),
              std::string::npos);
    // In binary mode the message names both the .js path and the .bin path derived from it.
    const std::string binary = Write(mesh, dir.File("no/such/x.js"), 2).message;
    EXPECT_NE(binary.find("Error opening files for write.\nJS File=\"" + dir.File("no/such/x.js") +
                          "\"\nBIN File=\"" + dir.File("no/such/x.bin") + "\""),
              std::string::npos)
        << binary;
}

// A cleaned scan holds lines where triangles collapsed; a model may hold
// quads or strips. Each face is written as triangles over the same points
// (so their texture coordinates still apply), and what has no area is left out.
TEST(ThreeJSWriterTest, FacesAreWrittenAsTrianglesAndCellsWithoutAreaLeftOut)
{
    auto mesh = FiveTriangles(false);
    vtkNew<vtkCellArray> verts;
    // The vertex, the 2-point line and, below, the 2-point polygon have no area and must produce
    // no face.
    verts->InsertNextCell(1);
    verts->InsertCellPoint(0);
    mesh->SetVerts(verts);
    vtkNew<vtkCellArray> lines;
    const vtkIdType line[2] = {1, 3};
    lines->InsertNextCell(2, line);
    mesh->SetLines(lines);
    const vtkIdType quad[4] = {0, 1, 4, 3}, pair[2] = {2, 4};
    mesh->GetPolys()->InsertNextCell(4, quad);
    mesh->GetPolys()->InsertNextCell(2, pair);
    vtkNew<vtkCellArray> strips;
    // A 4-point strip splits into two triangles.
    const vtkIdType strip[4] = {0, 1, 3, 4};
    strips->InsertNextCell(4, strip);
    mesh->SetStrips(strips);

    TestFolder dir;
    // Both file types must agree on the face count.
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        const std::string js = dir.File("m" + std::to_string(type) + ".js");
        const WriteResult result = Write(mesh, js, type, "t.jpg");
        ASSERT_FALSE(result.error) << result.message;
        QJsonObject json = ParseJson(ReadWholeFile(js));
        // 3 triangles, the quad as 2, the strip as 2; no vertex, line or pair.
        EXPECT_EQ(json["metadata"].toObject()["faces"].toInt(), 7);
        EXPECT_EQ(json["metadata"].toObject()["vertices"].toInt(), 5);
        EXPECT_EQ(json["metadata"].toObject()["uvs"].toInt(), 5);
        if (type == 1) {
            const std::vector<int> faces = Ints(json["faces"].toArray());
            ASSERT_EQ(faces.size(), 7u * 8);
            std::set<int> corners;
            for (size_t f = 0; f < 7; ++f) {
                EXPECT_EQ(faces[8 * f], 10);
                // Each corner's texture coordinate is that of its own point.
                for (size_t k = 1; k <= 3; ++k)
                    EXPECT_EQ(faces[8 * f + k], faces[8 * f + 4 + k]);
                // Collects every vertex id used, to show the split faces still cover all five
                // points.
                corners.insert(faces.begin() + long(8 * f + 1), faces.begin() + long(8 * f + 4));
            }
            EXPECT_EQ(corners, (std::set<int>{0, 1, 2, 3, 4}));
        } else {
            const std::string bin = ReadWholeFile(dir.File("m2.bin"));
            // Offset 40 is the slot for faces with uvs and no normals, matching the mapping in
            // BinaryFaceClassFollowsNormalsAndUVs.
            EXPECT_EQ(U32(bin, 40), 7u); // flat triangles with uvs
        }
    }
}

TEST(ThreeJSWriterTest, FullDiskIsAnError)
{
    // Writes to /dev/full fail for lack of space, so a successful open is followed by a failed
    // write.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    auto mesh = FiveTriangles(true);
    auto ascii = Write(mesh, "/dev/full", 1);
    EXPECT_TRUE(ascii.error);
    EXPECT_NE(ascii.message.find("Error writing file /dev/full"), std::string::npos) << ascii.message;

    TestFolder dir;
    // The link makes the metadata file open normally while its buffer write fails.
    std::filesystem::create_symlink("/dev/full", dir.File("m.bin"));
    auto binary = Write(mesh, dir.File("m.js"), 2, "t.jpg");
    EXPECT_TRUE(binary.error);
    // After the binary write fails, no metadata file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.js")));
}

TEST(ThreeJSWriterTest, SettersClampAndCompare)
{
    auto writer = vtkSmartPointer<vtkThreeJSWriter>::New();
    // The default type is 2, and out-of-range values clamp to 1 or 2.
    EXPECT_EQ(writer->GetFileType(), 2);
    writer->SetFileType(0);
    EXPECT_EQ(writer->GetFileType(), 1);
    writer->SetFileType(5);
    EXPECT_EQ(writer->GetFileType(), 2);
    writer->SetFileName("a.js");
    const auto time = writer->GetMTime();
    // Setting the same string again leaves the modification time unchanged, so names are compared
    // by content.
    writer->SetFileName("a.js");
    EXPECT_EQ(writer->GetMTime(), time);
    EXPECT_STREQ(writer->GetFileName(), "a.js");
}

namespace {
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST(ThreeJSWriterTest, NumbersIgnoreTheLocale)
{
    TestFolder dir;
    // locale::global returns the previous locale. It is restored before any ASSERT so an early
    // return cannot leave the comma facet active for later tests.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    auto result = Write(FiveTriangles(false), dir.File("l.js"), 1, "t.jpg");
    std::locale::global(saved);
    ASSERT_FALSE(result.error);
    const std::string text = ReadWholeFile(dir.File("l.js"));
    EXPECT_NE(text.find("1.500000,0.000000"), std::string::npos);
    // A comma decimal would also break the JSON parse checked next.
    EXPECT_EQ(text.find("1,5"), std::string::npos);
    EXPECT_FALSE(ParseJson(text).isEmpty());
}

TEST(ThreeJSWriterTest, NumbersIgnoreACommaDecimalCLocale)
{
    TestFolder dir;
    CommaDecimalCLocale comma;
    // The test is skipped when no comma-decimal C locale can be set, so nothing is checked on such
    // systems.
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal C locale can be set";
    auto result = Write(FiveTriangles(false), dir.File("l.js"), 1, "t.jpg");
    ASSERT_FALSE(result.error);
    const std::string text = ReadWholeFile(dir.File("l.js"));
    EXPECT_NE(text.find("1.500000,0.000000"), std::string::npos);
    EXPECT_NE(text.find("0.375000"), std::string::npos);
}

TEST(ThreeJSWriterTest, JsonFilesAreByteExact)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    mesh->SetPoints(points);
    vtkNew<vtkCellArray> polys;
    const vtkIdType triangle[3] = {0, 1, 2};
    polys->InsertNextCell(3, triangle);
    mesh->SetPolys(polys);
    vtkNew<vtkFloatArray> tc;
    tc->SetNumberOfComponents(2);
    // All texture coordinates are zero, but with no texture they are not written at all, as the
    // expected uvs count of 0 shows.
    for (int i = 0; i < 3; ++i)
        tc->InsertNextTuple2(0, 0);
    mesh->GetPointData()->SetTCoords(tc);

    TestFolder dir;
    ASSERT_FALSE(Write(mesh, dir.File("t.js"), 1).error);
    EXPECT_EQ(ReadWholeFile(dir.File("t.js")),
              "{\r\n\r\n    \"metadata\" :\r\n    {\r\n"
              "        \"formatVersion\" : 3.1,\r\n"
              "        \"sourceFile\"    : \"t.js\",\r\n"
              "        \"generatedBy\"   : \"ROVOVUVazeduvir\",\r\n"
              "        \"vertices\"      : 3,\r\n"
              "        \"faces\"         : 1,\r\n"
              "        \"normals\"       : 0,\r\n"
              "        \"colors\"        : 0,\r\n"
              "        \"uvs\"           : 0,\r\n"
              "        \"materials\"     : 1\r\n"
              "    },\r\n\r\n"
              "    \"scale\" : 1.000000,\r\n\r\n"
              "    \"materials\": [\t{\r\n"
              "\t\"DbgColor\" : 15658734,\r\n"
              "\t\"DbgIndex\" : 0,\r\n"
              "\t\"DbgName\" : \"mtl1\",\r\n"
              "\t\"colorAmbient\" : [1.0, 1.0, 1.0],\r\n"
              "\t\"colorDiffuse\" : [1.0, 1.0, 1.0],\r\n"
              "\t\"colorSpecular\" : [1.0, 1.0, 1.0],\r\n"
              "\t\"illumination\" : 3,\r\n"
              "\t\"specularCoef\" : 1.0,\r\n"
              "\t\"transparency\" : 1.0,\r\n"
              "\t\"transparent\" : true\r\n"
              "\t}],\r\n\r\n"
              "    \"vertices\": [0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000],"
              "\r\n\r\n"
              "    \"morphTargets\": [],\r\n\r\n"
              "    \"morphColors\": [],\r\n\r\n"
              "    \"normals\": [],\r\n\r\n"
              "    \"colors\": [],\r\n\r\n"
              "    \"uvs\": [],\r\n\r\n"
              "    \"faces\": [2,0,1,2,0]\r\n\r\n}");

    // The binary metadata has an empty sourceFile, no colors count and no scale. Its material
    // differs from the ASCII one, and the directory is stripped from the texture name.
    ASSERT_FALSE(Write(mesh, dir.File("b.js"), 2, "dir/tex.jpg").error);
    EXPECT_EQ(ReadWholeFile(dir.File("b.js")),
              "{\r\n\r\n    \"metadata\" :\r\n    {\r\n"
              "        \"formatVersion\" : 3.1,\r\n"
              "        \"sourceFile\"    : \"\",\r\n"
              "        \"generatedBy\"   : \"ROVOVUVazeduvir\",\r\n"
              "        \"vertices\"      : 3,\r\n"
              "        \"faces\"         : 1,\r\n"
              "        \"normals\"       : 0,\r\n"
              "        \"uvs\"           : 3,\r\n"
              "        \"materials\"     : 1\r\n"
              "    },\r\n\r\n"
              "    \"materials\": [\t{\r\n"
              "\t\"DbgColor\" : 15658734,\r\n"
              "\t\"DbgIndex\" : 0,\r\n"
              "\t\"DbgName\" : \"mtl1\",\r\n"
              "\t\"colorAmbient\" : [0.3, 0.3, 0.3],\r\n"
              "\t\"colorDiffuse\" : [0.7, 0.7, 0.7],\r\n"
              "\t\"colorSpecular\" : [0.0, 0.0, 0.0],\r\n"
              "\t\"illumination\" : 2,\r\n"
              "\t\"mapDiffuse\" : \"tex.jpg\",\r\n"
              "\t\"opticalDensity\": 1.0,\r\n"
              "\t\"specularCoef\" : 154.901961,\r\n"
              "\t\"transparency\" : 1.0,\r\n"
              "\t\"transparent\" : true\r\n"
              "\t}],\r\n\r\n"
              "    \"buffers\": \"b.bin\"\r\n\r\n}\r\n");
}

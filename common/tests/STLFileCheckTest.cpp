/*
 * Tests CheckSTLFile, which decides whether a file is a usable binary or ASCII STL; when it is
 * not, it writes a message naming the file and the reason. Synthetic cases build binary files byte
 * by byte and ASCII files around one facet text, so each kind of damage is tested alone. The
 * real-data test holds the check to VTK's reader: each accepted file must load with at least one
 * polygon, and each refused one must carry a message. The message tests match substrings, so that
 * wording is part of what the check has to keep.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <vtkNew.h>
#include <vtkSTLReader.h>

#include "PlyTestSupport.h"
#include "STLFileCheck.h"
#include "platform/tests/RealTestData.h"

namespace {

// Builds a binary STL: an 80-byte header padded with zeros, a 32-bit little-endian triangle count,
// then 50 bytes per triangle (12 floats and a 2-byte attribute). declared and actual may differ,
// and extra appends stray bytes. For example, 4 triangles give 80 + 4 + 200 = 284 bytes, the size
// quoted in the messages.
std::string Binary(const std::string& header, uint32_t declared, uint32_t actual, size_t extra = 0)
{
    std::string bytes = header;
    bytes.resize(80, '\0');
    // Written low byte first, so the count is little-endian on any host.
    for (int k = 0; k < 4; ++k)
        bytes += static_cast<char>((declared >> (8 * k)) & 0xFF);
    for (uint32_t t = 0; t < actual; ++t) {
        float values[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>(t)};
        // The floats go in host byte order; sizeof values is 48, and the two attribute bytes make
        // 50.
        bytes.append(reinterpret_cast<const char*>(values), sizeof values);
        bytes.append(2, '\0');
    }
    bytes.append(extra, 'x');
    return bytes;
}

// One valid facet with exactly three vertices, reused by the ASCII cases; it has no solid lines,
// so each case adds its own.
const std::string kFacet = "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
                           " endloop\nendfacet\n";

} // namespace

TEST(STLFileCheckTest, AcceptsWellFormedFiles)
{
    // The binary cases include a header that begins with "solid", which must still be read as
    // binary when size and count agree. The ASCII ones cover CRLF endings, upper-case keywords, an
    // end name that differs from the solid's, an empty second solid, and numbers with signs,
    // exponents and NaN.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary", Binary("exported", 2, 2)},
        {"binary header starting with solid", Binary("solid part", 3, 3)},
        {"ascii", "solid cube\n" + kFacet + "endsolid cube\n"},
        {"ascii, crlf, upper case, other end name", "  SOLID x\r\n" + kFacet + "ENDSOLID y\r\n"},
        {"two solids, one empty", "solid a\n" + kFacet + "endsolid a\nsolid b\nendsolid\n"},
        {"signs and exponents", "solid\nfacet normal +1e0 -0.0 NaN\nouter loop\nvertex 1e-3 -2 3.5\n"
                                "vertex 1 2 3\nvertex 4 5 6\nendloop\nendfacet\nendsolid"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string message;
        // Every case overwrites the same file name; the message is shown only when a case is
        // refused.
        EXPECT_TRUE(CheckSTLFile(dir.Write("ok.stl", c.bytes), &message)) << c.name << ": " << message;
    }
}

TEST(STLFileCheckTest, RefusesDamagedFilesWithAMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "is empty"},
        {"short binary", std::string(40, '\1'), "too short"},
        {"count beyond the data", Binary("x", 5, 4), "counts 5 triangles, which take 334 bytes, but the file has 284"},
        {"one stray byte", Binary("x", 4, 4, 1), "the file has 285"},
        {"no triangles, binary", Binary("x", 0, 0), "holds no triangles"},
        {"solid header, wrong size", Binary("solid part", 4, 4, 1), "neither a binary STL"},
        {"no triangles, ascii", "solid empty\nendsolid empty\n", "holds no triangles"},
        {"no endsolid", "solid a\n" + kFacet, "no \"endsolid\""},
        {"two vertices", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n"
                         "endsolid\n",
         "line 6: expected \"vertex\", found \"endloop\""},
        {"quad", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\n"
                 "endloop\nendfacet\nendsolid\n",
         "expected \"endloop\""},
        {"normal without numbers", "solid a\nfacet normal\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                   "endloop\nendfacet\nendsolid\n",
         "expected a number, found \"outer\""},
        {"bad coordinate", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\nvertex 1 0 0\nvertex 0 1 0\n"
                           "endloop\nendfacet\nendsolid\n",
         "found \"zero\""},
        {"text after endsolid", "solid a\n" + kFacet + "endsolid a\ngarbage\n", "expected \"solid\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("bad.stl", c.bytes);
        std::string message;
        EXPECT_FALSE(CheckSTLFile(file, &message));
        // Each message has to contain the full path of the file.
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    std::string message;
    EXPECT_FALSE(CheckSTLFile(dir.Name("missing.stl"), &message));
    EXPECT_NE(message.find("cannot be opened"), std::string::npos);
    // A folder path is refused as well; its message is not checked.
    EXPECT_FALSE(CheckSTLFile(dir.Path(), &message));
}

// Over the shared test data: what the check lets through, VTK's reader loads
// with triangles; the broken files are refused. Refused, and why:
//   empty.stl files: zero bytes, or a solid or binary count with no triangles.
//   fourVertices, twoVertices, quad: a facet without exactly three vertices.
//   missingEndsolid: the last solid never ends; missingNormal: "facet normal"
//   without numbers. incorrectFaceCounter.bin, multiWordName.bin and
//   numpy-stl's binary HalfDonut: the file size does not match the count.
TEST(STLFileCheckTest, RealFiles)
{
    const std::string root = RealDataFolder();
    // An empty root means part of the real data is absent; the skip prints what is missing.
    if (root.empty())
        GTEST_SKIP() << realdata::Missing();
    const char* refused[] = {
        "npm-stl-models/broken/empty.stl", "npm-stl-models/broken/fourVertices.ascii.stl",
        "npm-stl-models/broken/incorrectFaceCounter.bin.stl", "npm-stl-models/broken/missingEndsolid.ascii.stl",
        "npm-stl-models/broken/missingNormal.ascii.stl", "npm-stl-models/broken/quad.ascii.stl",
        "npm-stl-models/broken/twoVertices.ascii.stl", "npm-stl-models/misc/faceless.ascii.stl",
        "npm-stl-models/misc/multiWordName.bin.stl", "numpy-stl/stl_binary/HalfDonut.stl", "trimesh/empty.stl",
        "trimesh/emptyIO/stl_empty_ascii.stl", "trimesh/emptyIO/stl_empty_bin.stl",
    };
    const char* accepted[] = {
        "assimp/STL/3DSMaxExport.STL", "assimp/STL/Spider_ascii.stl", "assimp/STL/Spider_binary.stl",
        "assimp/STL/Wuson.stl", "assimp/STL/sphereWithHole.stl", "assimp/STL/triangle_with_empty_solid.stl",
        "assimp/STL/triangle_with_two_solids.stl", "meshlab/conrod.stl", "meshlab/knot_max_simplified.STL",
        "npm-stl-models/broken/missingFace.ascii.stl", "npm-stl-models/broken/notANumberNormal.ascii.stl",
        "npm-stl-models/broken/singleFace.ascii.stl", "npm-stl-models/broken/solidNameMismatch.ascii.stl",
        "npm-stl-models/broken/wrongHeader.bin.stl", "npm-stl-models/broken/wrongNormal.ascii.stl",
        "npm-stl-models/broken/wrongNormals.ascii.stl", "npm-stl-models/misc/multiWordName.ascii.stl",
        "npm-stl-models/misc/namelessSolid.ascii.stl", "npm-stl-models/objects/gearwheel.bin.stl",
        "npm-stl-models/polytopes/tetrahedron.min.ascii.stl", "npm-stl-models/polytopes/tetrahedronMinusZero.bin.stl",
        "numpy-stl/stl_ascii/Cube.stl", "numpy-stl/stl_ascii/HalfDonut.stl", "numpy-stl/stl_ascii/Moon_Chinese.stl",
        "numpy-stl/stl_binary/Cube.stl", "numpy-stl/stl_binary/CubeInvalidUnicode.stl",
        "numpy-stl/stl_binary/StarWithEmptyHeader.stl", "numpy-stl/stl_binary/rear_case.stl",
        "numpy-stl/stl_tests/bwb.stl", "numpy-stl/stl_tests/triamid.stl", "open-full-jaw/mandible_tooth_25.stl",
        "sjtu-dental/case45_upper.stl", "trimesh/7_8ths_cube.stl", "trimesh/busted.STL", "trimesh/featuretype.STL",
        "trimesh/multibody.stl", "trimesh/shared.STL", "trimesh/soup.stl", "trimesh/two_objects_mixed_case_names.stl",
    };
    for (const char* name : refused) {
        std::string message;
        EXPECT_FALSE(CheckSTLFile(root + "/" + name, &message)) << name;
        // A refused real file must still explain why.
        EXPECT_FALSE(message.empty()) << name;
    }
    for (const char* name : accepted) {
        std::string message;
        const std::string file = root + "/" + name;
        // Acceptance is checked first, then the file is loaded with VTK's own reader, which has to
        // produce at least one polygon.
        EXPECT_TRUE(CheckSTLFile(file, &message)) << message;
        vtkNew<vtkSTLReader> reader;
        reader->SetFileName(file.c_str());
        reader->Update();
        EXPECT_GT(reader->GetOutput()->GetNumberOfPolys(), 0) << name;
    }
}

/*
 * Tests a PLY writer (vtkPLYWriterD) by writing small meshes into a temporary directory, then
 * checking the raw bytes, the header text, and the meshes read back by ReadPly and by VTK's
 * vtkPLYReader. MakeMesh builds the shared mesh. Write attaches an error observer before writing,
 * so each test can check the error flag, the message and the writer's error code. HeaderOf splits
 * the header from the body so that byte offsets into the data can be computed. The ExpectSame
 * helpers compare points, polygon connectivity and attribute tuples within float tolerance, and
 * the remaining tests cover colour modes, dropped attributes, polygon size limits, file
 * extensions, failures and locale independence.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include "PlyTestSupport.h"
#include "vtkPLYWriterD.h"

namespace {

// Two triangles and a quad over five points, optionally with texture
// coordinates, normals and "RGB" colours.
vtkSmartPointer<vtkPolyData> MakeMesh(bool attributes)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    // Point 4 has a fractional x and y and a negative z, all exactly representable as float, so
    // the byte-exact test can compare them with == rather than with a tolerance.
    const double xyz[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}, {0.25, 0.125, -2}};
    for (auto& p : xyz)
        points->InsertNextPoint(p);
    vtkNew<vtkCellArray> polys;
    // The face sizes are 3, 4 and 3, so binary face records are 1+12, 1+16 and 1+12 bytes: a
    // one-byte count followed by 4-byte indices.
    const vtkIdType a[3] = {0, 1, 2}, b[4] = {0, 2, 3, 4}, c[3] = {4, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(4, b);
    polys->InsertNextCell(3, c);
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    if (attributes) {
        vtkNew<vtkFloatArray> tc;
        tc->SetNumberOfComponents(2);
        vtkNew<vtkFloatArray> normals;
        normals->SetNumberOfComponents(3);
        vtkNew<vtkUnsignedCharArray> rgb;
        rgb->SetName("RGB");
        rgb->SetNumberOfComponents(3);
        // For i = 4 the tuples are texture coordinates (0.5, 0), normal (0, 2, 1) and colour (40,
        // 80, 246); the byte-exact test reads these values back from vertex 4.
        for (int i = 0; i < 5; ++i) {
            tc->InsertNextTuple2(0.125 * i, 1 - 0.25 * i);
            normals->InsertNextTuple3(0, 0.5 * i, 1);
            rgb->InsertNextTuple3(10 * i, 20 * i, 250 - i);
        }
        mesh->GetPointData()->SetTCoords(tc);
        mesh->GetPointData()->SetNormals(normals);
        // The colour array is added by name only, not as active scalars, yet the default-mode test
        // still expects red, green and blue vertex properties taken from it.
        mesh->GetPointData()->AddArray(rgb);
    }
    return mesh;
}

struct WriteResult {
    bool error = false;
    std::string message;
    int code = 0;
};

WriteResult Write(vtkPLYWriterD* writer, vtkPolyData* mesh, const std::string& file)
{
    // The observer must observe the writer before Write so that errors raised while writing are
    // captured; Take adopts the reference returned by New without adding another.
    auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
    observer->Observe(writer);
    writer->SetInputData(mesh);
    writer->SetFileName(file.c_str());
    writer->Write();
    // The error code is read from the writer after Write returns, so it reflects only this write.
    return {observer->GetError(), observer->GetErrorMessage(), static_cast<int>(writer->GetErrorCode())};
}

std::string HeaderOf(const std::string& bytes)
{
    size_t end = bytes.find("end_header\n");
    // Adding 11, the length of "end_header\n", keeps the terminating line in the result; if the
    // marker is missing, the whole input is returned and header comparisons fail visibly.
    return end == std::string::npos ? bytes : bytes.substr(0, end + 11);
}

std::vector<vtkIdType> CellIds(vtkPolyData* mesh, vtkIdType cell)
{
    vtkNew<vtkIdList> ids;
    mesh->GetPolys()->GetCellAtId(cell, ids);
    return std::vector<vtkIdType>(ids->begin(), ids->end());
}

void ExpectSameMesh(vtkPolyData* expected, vtkPolyData* actual)
{
    // An ASSERT in a void helper returns only from the helper, but a count mismatch still stops
    // the loops below from indexing past the shorter mesh.
    ASSERT_EQ(actual->GetNumberOfPoints(), expected->GetNumberOfPoints());
    ASSERT_EQ(actual->GetNumberOfPolys(), expected->GetNumberOfPolys());
    for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        expected->GetPoint(i, p);
        actual->GetPoint(i, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(q[k], p[k]);
    }
    for (vtkIdType c = 0; c < expected->GetNumberOfPolys(); ++c)
        EXPECT_EQ(CellIds(actual, c), CellIds(expected, c));
}

void ExpectSameTuples(vtkDataArray* expected, vtkDataArray* actual)
{
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->GetNumberOfTuples(), expected->GetNumberOfTuples());
    ASSERT_EQ(actual->GetNumberOfComponents(), expected->GetNumberOfComponents());
    for (vtkIdType i = 0; i < expected->GetNumberOfTuples(); ++i)
        for (int k = 0; k < expected->GetNumberOfComponents(); ++k)
            EXPECT_FLOAT_EQ(actual->GetComponent(i, k), expected->GetComponent(i, k));
}

} // namespace

TEST(PLYWriterTest, DefaultHeaderAndLayoutAreByteExact)
{
    TempDir dir;
    auto mesh = MakeMesh(true);
    vtkNew<vtkPLYWriterD> writer;
    writer->SetTextureFileName("model.ply.jpg");
    WriteResult w = Write(writer, mesh, dir.Name("m.ply"));
    ASSERT_FALSE(w.error) << w.message;
    const std::string bytes = ReadBytes(dir.Name("m.ply"));
    const std::string header = "ply\n"
                               "format binary_little_endian 1.0\n"
                               "comment VTK generated PLY File\n"
                               "comment TextureFile model.ply.jpg\n"
                               "obj_info vtkPolyData points and polygons: vtk4.0\n"
                               "element vertex 5\n"
                               "property float x\n"
                               "property float y\n"
                               "property float z\n"
                               "property float u\n"
                               "property float v\n"
                               "property float nx\n"
                               "property float ny\n"
                               "property float nz\n"
                               "property uchar red\n"
                               "property uchar green\n"
                               "property uchar blue\n"
                               "element face 3\n"
                               "property list uchar int vertex_indices\n"
                               "end_header\n";
    ASSERT_EQ(HeaderOf(bytes), header);
    // Each vertex record is 35 bytes: eight 4-byte floats (x, y, z, u, v, nx, ny, nz) plus three
    // colour bytes; the faces add 13, 17 and 13 bytes.
    ASSERT_EQ(bytes.size(), header.size() + 5 * 35 + (1 + 12) + (1 + 16) + (1 + 12));
    // Vertex 4: x, y, z, u, v, nx, ny, nz as little-endian floats, then RGB.
    const char* v4 = bytes.data() + header.size() + 4 * 35;
    // After the copy, f holds vertex 4 as 0.25, 0.125, -2, 0.5, 0, 0, 2, 1, read in host byte
    // order, which matches little-endian data only on little-endian hosts.
    float f[8];
    std::memcpy(f, v4, sizeof f);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[2], -2.0f);
    EXPECT_EQ(f[3], 0.5f);
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(f[6], 2.0f);
    // Byte 32 is red (10*4 = 40) and byte 34 is blue (250-4 = 246).
    EXPECT_EQ(static_cast<unsigned char>(v4[32]), 40);
    EXPECT_EQ(static_cast<unsigned char>(v4[34]), 246);
    // The quad: its count byte, then four indices.
    const char* quad = bytes.data() + header.size() + 5 * 35 + 13;
    // The offset skips all vertices plus the first triangle's 13 bytes, so the quad's count byte
    // is 4 and its last index is 4, as in b.
    EXPECT_EQ(quad[0], 4);
    int ids[4];
    std::memcpy(ids, quad + 1, sizeof ids);
    EXPECT_EQ(ids[3], 4);
}

TEST(PLYWriterTest, FileKindsAndTextNumbers)
{
    TempDir dir;
    auto mesh = MakeMesh(false);
    // These values force rounding and exponent notation in text: 1/3 becomes 0.333333, 1e-5
    // becomes 1e-05, and 123456789 becomes 1.23457e+08.
    mesh->GetPoints()->SetPoint(4, 1.0 / 3.0, 1e-5, 123456789.0);
    {
        vtkNew<vtkPLYWriterD> writer;
        // A byte order of 1 gives big-endian output here; the round-trip table uses 0 for
        // little-endian.
        writer->SetDataByteOrder(1);
        ASSERT_FALSE(Write(writer, mesh, dir.Name("be.ply")).error);
        std::string bytes = ReadBytes(dir.Name("be.ply"));
        EXPECT_NE(bytes.find("format binary_big_endian 1.0\n"), std::string::npos);
        // Without attributes a vertex is 12 bytes, so offset 12 lands on vertex 1's x = 1.0f,
        // whose big-endian bytes are 3f 80 00 00.
        const char* first = bytes.data() + HeaderOf(bytes).size() + 12; // vertex 1, x
        EXPECT_EQ(std::string(first, 4), std::string("\x3f\x80\x00\x00", 4));
    }
    vtkNew<vtkPLYWriterD> writer;
    writer->SetFileTypeToASCII();
    ASSERT_FALSE(Write(writer, mesh, dir.Name("a.ply")).error);
    std::string text = ReadBytes(dir.Name("a.ply"));
    std::string body = text.substr(HeaderOf(text).size());
    // Six significant digits, a blank after every value.
    EXPECT_EQ(body, "0 0 0 \n1 0 0 \n1 1 0 \n0 1 0.5 \n0.333333 1e-05 1.23457e+08 \n3 0 1 2 \n4 0 2 3 4 \n3 4 3 1 \n");
    EXPECT_NE(text.find("format ascii 1.0\n"), std::string::npos);
}

TEST(PLYWriterTest, RoundTripsThroughOurReader)
{
    TempDir dir;
    auto mesh = MakeMesh(true);
    struct Kind {
        const char* name;
        int fileType, byteOrder;
    } kinds[] = {{"ascii", VTK_ASCII, 0}, {"le", VTK_BINARY, 0}, {"be", VTK_BINARY, 1}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        vtkNew<vtkPLYWriterD> writer;
        writer->SetFileType(k.fileType);
        writer->SetDataByteOrder(k.byteOrder);
        writer->SetTextureFileName("t.jpg");
        std::string file = dir.Name(std::string(k.name) + ".ply");
        ASSERT_FALSE(Write(writer, mesh, file).error);
        PlyRead r = ReadPly(file);
        ASSERT_FALSE(r.error) << r.message;
        ExpectSameMesh(mesh, r.mesh);
        ExpectSameTuples(mesh->GetPointData()->GetTCoords(), r.mesh->GetPointData()->GetTCoords());
        ExpectSameTuples(mesh->GetPointData()->GetNormals(), r.mesh->GetPointData()->GetNormals());
        // The named "RGB" array is expected to come back as the reader's active point scalars.
        ExpectSameTuples(mesh->GetPointData()->GetArray("RGB"), r.mesh->GetPointData()->GetScalars());
        EXPECT_EQ(r.texture, "t.jpg");
    }
}

// A textured mesh from our writer reads back the same through VTK's own
// reader. VTK 9.1 takes texture coordinates from "u"/"v" (our default) and
// "texture_u"/"texture_v" but not from "s"/"t": there only the geometry is
// compared.
TEST(PLYWriterTest, VtkReaderReadsOurTexturedMesh)
{
    TempDir dir;
    auto mesh = MakeMesh(true);
    // Naming 1 is the s/t form described above, so only for that form are VTK's texture
    // coordinates left uncompared.
    for (int naming : {0, 1, 2}) {
        SCOPED_TRACE(naming);
        vtkNew<vtkPLYWriterD> writer;
        writer->SetTextureProperty(naming);
        writer->SetTextureFileName("model.ply.jpg");
        const std::string file = dir.Name("t" + std::to_string(naming) + ".ply");
        ASSERT_FALSE(Write(writer, mesh, file).error);

        vtkNew<vtkPLYReader> vtkReader;
        vtkReader->SetFileName(file.c_str());
        vtkReader->Update();
        vtkPolyData* theirs = vtkReader->GetOutput();
        ExpectSameMesh(mesh, theirs);
        PlyRead ours = ReadPly(file);
        ASSERT_FALSE(ours.error) << ours.message;
        // Comparing ReadPly's mesh with VTK's result checks that both readers agree, not only that
        // each matches the source.
        ExpectSameMesh(theirs, ours.mesh);
        ExpectSameTuples(mesh->GetPointData()->GetTCoords(), ours.mesh->GetPointData()->GetTCoords());
        EXPECT_EQ(ours.texture, "model.ply.jpg");
        if (naming != 1)
            ExpectSameTuples(mesh->GetPointData()->GetTCoords(), theirs->GetPointData()->GetTCoords());
    }
}

TEST(PLYWriterTest, OurReaderReadsVtkWriterFiles)
{
    TempDir dir;
    auto mesh = MakeMesh(false);
    // The stock vtkPLYWriter runs without an observer; only ReadPly's result is checked, and only
    // for geometry.
    for (int type : {VTK_ASCII, VTK_BINARY}) {
        vtkNew<vtkPLYWriter> writer;
        writer->SetInputData(mesh);
        writer->SetFileType(type);
        const std::string file = dir.Name("vtk" + std::to_string(type) + ".ply");
        writer->SetFileName(file.c_str());
        writer->Write();
        PlyRead r = ReadPly(file);
        ASSERT_FALSE(r.error) << r.message;
        ExpectSameMesh(mesh, r.mesh);
    }
}

TEST(PLYWriterTest, ColorModes)
{
    struct Case {
        int mode;
        bool vertexColors, faceColors;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, false}, {3, true, true}, {4, false, false}};
    TempDir dir;
    auto mesh = MakeMesh(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        vtkNew<vtkPLYWriterD> writer;
        writer->SetColorMode(c.mode);
        writer->SetColor(7, 8, 9);
        ASSERT_FALSE(Write(writer, mesh, dir.Name("c.ply")).error);
        std::string header = HeaderOf(ReadBytes(dir.Name("c.ply")));
        size_t face = header.find("element face");
        size_t red = header.find("property uchar red");
        // Vertex colours must appear before the face element line, while the second search starts
        // at that line and so finds only face colour properties.
        EXPECT_EQ(red != std::string::npos && red < face, c.vertexColors);
        EXPECT_EQ(header.find("property uchar red", face) != std::string::npos, c.faceColors);
        PlyRead r = ReadPly(dir.Name("c.ply"));
        ASSERT_FALSE(r.error) << r.message;
        // Modes 1 to 3 are expected to use the fixed colour (7, 8, 9); tuple 1 is checked, and
        // face colours take precedence when both are present.
        if (c.mode >= 1 && c.mode <= 3) {
            vtkDataArray* rgb = c.faceColors ? r.mesh->GetCellData()->GetScalars() : r.mesh->GetPointData()->GetScalars();
            ASSERT_NE(rgb, nullptr);
            EXPECT_EQ(rgb->GetComponent(1, 0), 7);
            EXPECT_EQ(rgb->GetComponent(1, 2), 9);
        }
    }
}

TEST(PLYWriterTest, AttributesThatDoNotFitAreLeftOut)
{
    TempDir dir;
    auto mesh = MakeMesh(true);
    // A float array named "RGB" replaces the uchar one; the writer is expected to leave it out
    // rather than convert it.
    vtkNew<vtkFloatArray> floatRgb;
    floatRgb->SetName("RGB");
    floatRgb->SetNumberOfComponents(3);
    floatRgb->SetNumberOfTuples(5);
    floatRgb->FillValue(1.0f);
    mesh->GetPointData()->RemoveArray("RGB");
    mesh->GetPointData()->AddArray(floatRgb);
    vtkNew<vtkPLYWriterD> writer;
    // A texture property of 5 lies outside the namings 0 to 2 used above, and no u or v property
    // is expected; the empty texture name still yields a "comment TextureFile " line.
    writer->SetTextureProperty(5);
    writer->SetTextureFileName("");
    ASSERT_FALSE(Write(writer, mesh, dir.Name("x.ply")).error);
    std::string header = HeaderOf(ReadBytes(dir.Name("x.ply")));
    EXPECT_EQ(header.find("red"), std::string::npos);
    EXPECT_EQ(header.find("property float u"), std::string::npos);
    EXPECT_NE(header.find("comment TextureFile \n"), std::string::npos);
    EXPECT_NE(header.find("property float nx"), std::string::npos);
}

// Polygons of more than 255 points are refused with an error and left out of
// the face count too, so the file holds what its header says.
TEST(PLYWriterTest, PolygonSizeLimits)
{
    TempDir dir;
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    for (int i = 0; i < 300; ++i)
        points->InsertNextPoint(i, i % 7, 0);
    vtkNew<vtkCellArray> polys;
    std::vector<vtkIdType> ids(300);
    for (int i = 0; i < 300; ++i)
        ids[i] = i;
    // The cell sizes are 255, 256, 0 and 3: only the 256-point polygon exceeds a one-byte count,
    // so the header counts three faces.
    polys->InsertNextCell(255, ids.data());
    polys->InsertNextCell(256, ids.data());
    polys->InsertNextCell(0, ids.data());
    polys->InsertNextCell(3, ids.data());
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    vtkNew<vtkPLYWriterD> writer;
    WriteResult w = Write(writer, mesh, dir.Name("big.ply"));
    EXPECT_TRUE(w.error);
    EXPECT_NE(w.message.find("Ply file only supports polygons with <256 points"), std::string::npos);
    std::string bytes = ReadBytes(dir.Name("big.ply"));
    EXPECT_NE(bytes.find("element face 3\n"), std::string::npos);
    // The 300 vertices carry no attributes, so they take 12 bytes each before the face data
    // starts.
    const size_t faces = HeaderOf(bytes).size() + 300 * 12;
    // The 255-gon takes 1+1020 bytes, the empty polygon a lone zero count byte, and the triangle
    // 1+12 bytes.
    ASSERT_EQ(bytes.size(), faces + (1 + 255 * 4) + 1 + (1 + 12));
    EXPECT_EQ(static_cast<unsigned char>(bytes[faces]), 255);
    EXPECT_EQ(bytes[faces + 1 + 255 * 4], 0);
    PlyRead r = ReadPly(dir.Name("big.ply"));
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.mesh->GetNumberOfPolys(), 3);
}

TEST(PLYWriterTest, FileNamesGetThePlyExtension)
{
    struct Case {
        const char* given;
        const char* created;
    } cases[] = {{"model", "model.ply"}, {"model.ply", "model.ply"}, {"model.PLY", "model.PLY.ply"}, {"a", "a.ply"}};
    TempDir dir;
    auto mesh = MakeMesh(false);
    for (const Case& c : cases) {
        vtkNew<vtkPLYWriterD> writer;
        ASSERT_FALSE(Write(writer, mesh, dir.Name(c.given)).error);
        // Only a lowercase ".ply" suffix is kept as it is; "model.PLY" gets a second extension
        // appended.
        EXPECT_EQ(access(dir.Name(c.created).c_str(), F_OK), 0) << c.created;
    }
}

TEST(PLYWriterTest, FailuresAreErrors)
{
    TempDir dir;
    auto mesh = MakeMesh(false);
    {
        vtkNew<vtkPLYWriterD> writer;
        // The directory does not exist, so opening the file fails.
        WriteResult w = Write(writer, mesh, dir.Name("no/such/folder/m.ply"));
        EXPECT_TRUE(w.error);
        EXPECT_NE(w.message.find("Error opening PLY file"), std::string::npos);
    }
    {
        vtkNew<vtkPLYWriterD> writer;
        auto observer = vtkSmartPointer<vtkErrorObserver>::Take(vtkErrorObserver::New());
        observer->Observe(writer);
        writer->SetInputData(mesh);
        // No file name is set, so Write must report the missing name.
        writer->Write();
        EXPECT_NE(observer->GetErrorMessage().find("Please specify FileName to write"), std::string::npos);
    }
    {
        vtkNew<vtkPLYWriterD> writer;
        vtkNew<vtkPolyData> empty;
        WriteResult w = Write(writer, empty, dir.Name("empty.ply"));
        EXPECT_NE(w.message.find("No data to write!"), std::string::npos);
        // An empty poly data is expected to create no file at all.
        EXPECT_NE(access(dir.Name("empty.ply").c_str(), F_OK), 0);
    }
    // A full disk: the data never reach the device.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // Writing through a link to /dev/full fails with a full-disk error, which the writer is
    // expected to report as OutOfDiskSpaceError; the test is skipped where the device is not
    // writable.
    ASSERT_EQ(symlink("/dev/full", dir.Name("full.ply").c_str()), 0);
    vtkNew<vtkPLYWriterD> writer;
    WriteResult w = Write(writer, mesh, dir.Name("full.ply"));
    EXPECT_TRUE(w.error);
    EXPECT_NE(w.message.find("Error writing PLY file"), std::string::npos) << w.message;
    EXPECT_EQ(w.code, vtkErrorCode::OutOfDiskSpaceError);
}

// Text files are written and read the same under a locale whose decimal
// separator is a comma.
namespace {
// Replaces only the decimal point of the classic numpunct facet, so C++ stream formatting would
// print 0,5 if the writer used the global locale.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

void ExpectLocaleFreeRoundTrip()
{
    TempDir dir;
    auto mesh = MakeMesh(true);
    mesh->GetPoints()->SetPoint(0, 0.5, -1.25, 3.75);
    vtkNew<vtkPLYWriterD> writer;
    writer->SetFileTypeToASCII();
    ASSERT_FALSE(Write(writer, mesh, dir.Name("l.ply")).error);
    std::string text = ReadBytes(dir.Name("l.ply"));
    // Vertex 0's line starts with its coordinates followed by u = 0 and v = 1, with a decimal
    // point.
    EXPECT_NE(text.find("\n0.5 -1.25 3.75 0 1 "), std::string::npos);
    // No comma may appear anywhere in the file, header included.
    EXPECT_EQ(text.find(','), std::string::npos);
    PlyRead r = ReadPly(dir.Name("l.ply"));
    ASSERT_FALSE(r.error) << r.message;
    ExpectSameMesh(mesh, r.mesh);
    ExpectSameTuples(mesh->GetPointData()->GetTCoords(), r.mesh->GetPointData()->GetTCoords());
}
} // namespace

TEST(PLYWriterTest, CommaDecimalFacetChangesNothing)
{
    // The facet-based locale has no name, so std::locale::global leaves the C locale unchanged;
    // this test covers only C++ formatting, and the saved locale is restored even if the helper's
    // assertions fail, because they return only from the helper.
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    ExpectLocaleFreeRoundTrip();
    std::locale::global(saved);
}

TEST(PLYWriterTest, CommaDecimalCLocaleChangesNothing)
{
    // The name is copied into a std::string because the buffer returned by setlocale may be
    // overwritten by later calls.
    std::string saved = setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    bool set = false;
    for (const char* n : names)
        if (setlocale(LC_ALL, n) && localeconv()->decimal_point[0] == ',') {
            set = true;
            break;
        }
    if (!set) {
        // The original locale is restored before skipping, so later tests run under it.
        setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    ExpectLocaleFreeRoundTrip();
    setlocale(LC_ALL, saved.c_str());
}

/*
 * Tests that reading model files turns each file into import rows. Untextured STL and PLY files
 * are split into connected regions of more than 50 triangles, while textured files stay one row.
 * Files that give nothing are refused through a single recorded message box, and progress reports
 * can cancel a reading midway. Each test writes its files into a temporary folder, calls
 * ReadModelFileRows or the lower-level reading functions, and then checks the rows together with
 * the boxes the presenter scope recorded. The helpers in the anonymous namespace compare meshes by
 * their cell corners and by the bounds of the points the cells use, so point numbering does not
 * matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <vtkSTLReader.h>

#include "ImportTestSupport.h"
#include "ModelFileReading.h"
#include "ModelFileRows.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ImportReport.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

class ModelFileReadingTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
    std::string Path(const std::string& name) const { return folder.Root() + "/" + name; }

    // Files go under /tmp in a folder with this prefix; Path joins a file name onto its root.
    TempFolder folder {"/tmp", "vld-import-read-"};
    // Tests clear boxes.presenter->boxes before a reading and read the count, text and icon of the
    // boxes afterwards.
    testenv::PresenterScope boxes;
};

// The corners of every cell in cell order.
std::vector<double> CellCorners(vtkPolyData* mesh)
{
    // Flattens the x, y, z of each cell's corners in cell order, so a triangle adds 9 doubles and
    // a point shared by cells appears once per cell; two meshes compare equal only with the same
    // cells, corners and corner order.
    std::vector<double> corners;
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto cells = mesh->GetPolys();
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        cells->GetCellAtId(c, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = mesh->GetPoint(ids[k]);
            corners.insert(corners.end(), p, p + 3);
        }
    }
    return corners;
}

// Bounds of the points the cells use (an extraction may keep unused points).
std::vector<double> UsedBounds(vtkPolyData* mesh)
{
    const std::vector<double> corners = CellCorners(mesh);
    // Starts at ±1e300 so the first corner replaces both limits; a mesh with no cells returns
    // these sentinels. The layout is xmin, xmax, ymin, ymax, zmin, zmax.
    std::vector<double> b = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Corners repeat x, y, z, so index 7 is the y of the third corner and updates b[2] and
        // b[3].
        const std::size_t axis = i % 3;
        b[2 * axis] = std::min(b[2 * axis], corners[i]);
        b[2 * axis + 1] = std::max(b[2 * axis + 1], corners[i]);
    }
    return b;
}

std::vector<vtkIdType> CellCounts(const std::vector<vtkSmartPointer<vtkPolyData>>& objects)
{
    // One count per object in order, so comparing two of these vectors checks both the number and
    // the order of the objects.
    std::vector<vtkIdType> counts;
    for (const auto& o : objects)
        counts.push_back(o->GetNumberOfCells());
    return counts;
}

} // namespace

TEST_F(ModelFileReadingTest, UntexturedFilesAreSplitIntoRegionsOfMoreThanFiftyCells)
{
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const std::string&)> write;
        // Empty names mean the case expects a refusal rather than rows.
        std::vector<std::string> names; // empty: the "cannot be imported" message
        std::vector<vtkIdType> cells;
        std::string problem; // what the message then says is wrong with the file
    };
    auto stl = [](std::vector<vtkSmartPointer<vtkPolyData>> parts) {
        // The parts are captured by value, so the writer still holds them when the case runs
        // later; all parts go into one binary STL.
        return [parts](const std::string& path) { WriteBinaryStl(path, Combined(parts)); };
    };
    // A single kept object keeps the plain file stem, while several kept objects get " (object
    // #k)" suffixes. The 50/51 case shows that a region needs more than 50 cells and that a
    // dropped region does not count towards the suffixes.
    const std::vector<Case> cases = {
        {"three shells", "jaw.stl", stl({Strip(100, 0), Strip(100, 100), Strip(100, 200)}),
         {"jaw (object #1)", "jaw (object #2)", "jaw (object #3)"}, {100, 100, 100}},
        {"one shell", "single.stl", stl({Strip(120, 0)}), {"single"}, {120}},
        {"50 is dropped, 51 kept", "edge.stl", stl({Strip(50, 0), Strip(51, 100)}), {"edge"}, {51}},
        {"only specks", "specks.stl", stl({Strip(50, 0), Strip(10, 100)}), {}, {},
         "has no connected part of more than 50 triangles"},
        {"untextured PLY splits too", "scan.ply",
         [](const std::string& p) { WriteAsciiPly(p, Combined({Strip(60, 0), Strip(70, 100)})); },
         {"scan (object #1)", "scan (object #2)"}, {60, 70}},
        {"upper-case extension", "UP.STL", stl({Strip(60, 0)}), {"UP"}, {60}},
        {"text file named .stl", "notes.stl", [](const std::string& p) { WriteText(p, "hello\n"); }, {}, {},
         "is too short for a binary STL (6 bytes)"},
        {"PLY without faces", "cloud.ply",
         [](const std::string& p) {
             // The header declares one vertex and no face element.
             WriteText(p, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                          "property float z\nend_header\n0 0 0\n");
         },
         {}, {}, "holds no faces"},
        {"truncated binary STL", "cut.stl",
         [](const std::string& p) {
             WriteBinaryStl(p, Strip(60, 0));
             // A binary STL takes 84 bytes for header and count plus 50 per triangle: 60 triangles
             // need 84 + 3000 = 3084 bytes, and cutting to 84 + 1500 = 1584 leaves 30 whole
             // records.
             std::filesystem::resize_file(p, 84 + 50 * 30);
         },
         {}, {}, "is a damaged binary STL: its header counts 60 triangles, which take 3084 bytes, but the file has 1584"},
        {"other extension", "model.off", [](const std::string& p) { WriteText(p, "OFF\n"); }, {}, {},
         "is not an STL, PLY or OBJ file"},
        {"empty PLY", "nothing.ply", [](const std::string& p) { WriteText(p, ""); }, {}, {}, "is empty"},
        {"broken OBJ face", "broken.obj",
         [](const std::string& p) { WriteText(p, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2 3\n"); }, {}, {},
         "is not a valid OBJ file: line 4: a face gives texture coordinates for some corners only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(c.file);
        c.write(path);
        // Cleared per case so that only this file's message is counted.
        boxes.presenter->boxes.clear();
        const std::vector<ImportListEntry> rows = ReadModelFileRows({path}, nullptr);
        std::vector<std::string> names;
        std::vector<vtkIdType> cells;
        for (const ImportListEntry& row : rows) {
            names.push_back(row.Name);
            cells.push_back(row.Mesh->GetNumberOfCells());
            EXPECT_EQ(row.FileName, path);
            EXPECT_FALSE(row.Texture);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(cells, c.cells);
        // ObjectIndex numbers the rows of one file 0, 1, 2 in order.
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].ObjectIndex, static_cast<int>(i));
        // A refusal is exactly one error box; the expected text has two spaces before "It".
        if (c.names.empty()) {
            ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
            EXPECT_EQ(boxes.presenter->boxes[0].text, "The file \"" + path +
                                                          "\" cannot be imported because it does not contain any "
                                                          "usable meshes.  It " +
                                                          c.problem + ".");
            EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);
        } else {
            EXPECT_TRUE(boxes.presenter->boxes.empty());
        }
    }
}

TEST_F(ModelFileReadingTest, TexturedFilesStayWhole)
{
    // A PLY with its companion JPEG: one textured row however many shells.
    const std::string ply = Path("scan.ply");
    // Three shells of 60 cells each stay one textured row of 180 cells.
    WriteAsciiPly(ply, Combined({Strip(60, 0), Strip(60, 100), Strip(60, 200)}), true);
    WriteJpeg(ply + ".jpg");
    std::vector<ImportListEntry> rows = ReadModelFileRows({ply}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "scan");
    EXPECT_EQ(rows[0].Mesh->GetNumberOfCells(), 180);
    EXPECT_TRUE(rows[0].Texture);

    // The texture named in the header is found beside the model...
    const std::string named = Path("named.ply");
    WriteAsciiPly(named, Combined({Strip(60, 0), Strip(60, 100)}), true, "skin.jpg");
    WriteJpeg(Path("skin.jpg"));
    rows = ReadModelFileRows({named}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Texture);

    // ...but never outside the model's folder: the file then splits untextured.
    std::filesystem::create_directories(Path("inner"));
    const std::string escaping = Path("inner/escape.ply");
    // The named texture exists one folder up (written above), yet a path leading out of the
    // model's folder is not used, so the two shells become two rows.
    WriteAsciiPly(escaping, Combined({Strip(60, 0), Strip(60, 100)}), true, "../skin.jpg");
    rows = ReadModelFileRows({escaping}, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].Texture);

    // An OBJ with two textures packs them into one atlas; with one of them
    // missing the one row stays untextured.
    WriteJpeg(Path("a.jpg"), 8, 8);
    WriteJpeg(Path("b.jpg"), 16, 8);
    WriteTexturedObj(folder.Root(), "both", Combined({Strip(60, 0), Strip(60, 100)}), "a.jpg", "b.jpg");
    rows = ReadModelFileRows({Path("both.obj")}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].Texture);
    int dims[3];
    rows[0].Texture->GetDimensions(dims);
    // The atlas must hold both images: at least 64 + 128 = 192 pixels.
    EXPECT_GE(dims[0] * dims[1], 8 * 8 + 16 * 8);

    // With one texture missing the file stays one untextured row, unlike the escaping PLY above,
    // which splits.
    WriteTexturedObj(folder.Root(), "half", Combined({Strip(60, 0), Strip(60, 100)}), "a.jpg", "gone.jpg");
    rows = ReadModelFileRows({Path("half.obj")}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name, "half");
    EXPECT_FALSE(rows[0].Texture);
}

TEST_F(ModelFileReadingTest, ACancelDropsTheRowsOfTheReading)
{
    const std::string a = Path("a.stl"), b = Path("b.stl");
    WriteBinaryStl(a, Strip(60, 0));
    WriteBinaryStl(b, Strip(60, 0));
    struct CancelAfterFirst : zelutil::ProgressCallback {
        // Answers true, which the reading treats as a cancel, on any report above zero when its
        // second argument is true.
        bool Report(double x, bool c) override { return c && x > 0; }
        bool Restart(double x, bool c) override { return Report(x, c); }
    } progress;
    // The cancel throws instead of returning the rows of the first file.
    EXPECT_THROW(ReadModelFileRows({a, b}, &progress), zelutil::CanceledException);
}

// The files of one selection that give nothing are refused together: one
// box names each with what is wrong with it (the folder once when they share
// it); the readable ones become rows. A cancel shows no box at all.
TEST_F(ModelFileReadingTest, TheRefusalsOfASelectionShareOneBox)
{
    // One readable file and three refused for different reasons: truncated, empty, and an
    // extension that is not read.
    const std::string jaw = Path("jaw.stl"), cut = Path("cut.stl"), empty = Path("empty.ply"), notes = Path("notes.off");
    WriteBinaryStl(jaw, Strip(60, 0));
    WriteBinaryStl(cut, Strip(60, 0));
    std::filesystem::resize_file(cut, 84 + 50 * 30);
    WriteText(empty, "");
    WriteText(notes, "OFF\n");
    const std::vector<ImportListEntry> rows = ReadModelFileRows({jaw, cut, empty, notes}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FileName, jaw);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    // The shared folder is named once and each refused file by its name, in the order given; the
    // readable jaw.stl is not mentioned.
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "The following files in \"" + folder.Root() +
                  "\" cannot be imported:\n\n"
                  "\"cut.stl\" is a damaged binary STL: its header counts 60 triangles, which take 3084 bytes, but the "
                  "file has 1584.\n"
                  "\"empty.ply\" is empty.\n"
                  "\"notes.off\" is not an STL, PLY or OBJ file.");
    EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);

    // Files from several folders are named with their paths as given.
    std::filesystem::create_directory(Path("other"));
    const std::string elsewhere = Path("other/empty.obj");
    WriteText(elsewhere, "");
    boxes.presenter->boxes.clear();
    EXPECT_TRUE(ReadModelFileRows({empty, elsewhere}, nullptr).empty());
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    // With no common folder the clause naming it goes, and each file is named by its full path as
    // given.
    EXPECT_EQ(boxes.presenter->boxes[0].text, "The following files cannot be imported:\n\n\"" + empty +
                                                  "\" is empty.\n\"" + elsewhere + "\" is empty.");

    // Cancelled after the first file: nothing of the reading, and no box.
    struct CancelAfterFirst : zelutil::ProgressCallback {
        bool Report(double x, bool c) override { return c && x >= 0.5; }
        bool Restart(double x, bool c) override { return Report(x, c); }
    } progress;
    boxes.presenter->boxes.clear();
    // Both files would be refused, but the cancel throws before any box is shown, so the refusal
    // of cut.stl is dropped too.
    EXPECT_THROW(ReadModelFileRows({cut, empty}, &progress), zelutil::CanceledException);
    EXPECT_TRUE(boxes.presenter->boxes.empty());
}

// Every report, in order; answers "cancel" from cancelAt on.
struct RecordingProgress : zelutil::ProgressCallback {
    bool Report(double x, bool c) override
    {
        // Recorded before answering, so values ends with the report that triggered the cancel.
        values.push_back(x);
        return c && x >= cancelAt;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    std::vector<double> values;
    // Reports never exceed 1.0 here, so by default the callback never cancels.
    double cancelAt = 2.0;
};

// A large file reports all through its reading (so a progress window keeps
// painting), and a cancel ends the reading there rather than after the file.
TEST_F(ModelFileReadingTest, ReadingALargeFileReportsAllAlongAndACancelStopsItMidway)
{
    for (const char* name : {"large.stl", "large.ply"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        // The .stl name gets a binary STL and the other an ASCII PLY, each with 150000 cells.
        if (std::string(name).find(".stl") != std::string::npos)
            WriteBinaryStl(path, Strip(150000, 0));
        else
            WriteAsciiPly(path, Strip(150000, 0));
        RecordingProgress all;
        EXPECT_EQ(ReadModelFileRows({path}, &all).size(), 1u);
        ASSERT_FALSE(all.values.empty());
        // Reports never go back, at least ten fall strictly inside (0, 1), and the last is exactly
        // 1.
        EXPECT_TRUE(std::is_sorted(all.values.begin(), all.values.end()));
        EXPECT_GE(std::count_if(all.values.begin(), all.values.end(), [](double x) { return x > 0 && x < 1; }), 10);
        EXPECT_DOUBLE_EQ(all.values.back(), 1.0);

        RecordingProgress cancel;
        cancel.cancelAt = 0.3;
        EXPECT_THROW(ReadModelFileRows({path}, &cancel), zelutil::CanceledException);
        // The last report only moves the bar to the end of the file's share.
        ASSERT_GE(cancel.values.size(), 2u);
        // The next-to-last report is below 0.9: the cancel came while the file was still being
        // read, not after it.
        EXPECT_LT(cancel.values[cancel.values.size() - 2], 0.9);
    }
}

// The one-pass split gives the objects of VTK's region-by-region extraction,
// in the same order, on a real arch of separate teeth.
TEST_F(ModelFileReadingTest, SplitMatchesRegionByRegionExtractionOnARealArch)
{
    const std::string arch = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/case45_upper.stl";
    if (!std::filesystem::exists(arch))
        GTEST_SKIP() << realdata::Absent(arch);
    std::vector<vtkSmartPointer<vtkPolyData>> ours;
    std::vector<std::string> textures;
    // The path under test, with texture names gathered alongside the objects.
    ReadModelFile(arch, ours, textures);
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(arch.c_str());
    // Merging makes the reference mesh share points as the file reading does, so cell corners can
    // match exactly.
    reader->MergingOn();
    reader->Update();
    std::vector<vtkSmartPointer<vtkPolyData>> theirs;
    // The reference is the cleaned surface extracted one region at a time.
    ExtractRegionsOneByOne(CleanSurfaceTriangles(reader->GetOutput()), theirs);
    ASSERT_EQ(ours.size(), 14u);
    ASSERT_EQ(CellCounts(ours), CellCounts(theirs));
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(UsedBounds(ours[i]), UsedBounds(theirs[i])) << "object " << i;
        EXPECT_EQ(CellCorners(ours[i]), CellCorners(theirs[i])) << "object " << i;
        // Merged points: each used point once.
        EXPECT_EQ(ours[i]->GetNumberOfPoints(), ours[i]->GetNumberOfCells() / 2 + 2) << "object " << i;
    }
}

// Every mesh file among the real test files reads without a crash: rows or
// the message, nothing else.
TEST_F(ModelFileReadingTest, EveryRealFileReadsOrIsRefused)
{
    const std::string root = VLD_TESTDATA_REAL;
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << realdata::Absent(root);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        // Skips folders and names that IsModelFileName rejects.
        if (!entry.is_regular_file() || !IsModelFileName(path))
            continue;
        ++files;
        boxes.presenter->boxes.clear();
        const std::vector<ImportListEntry> rows = ReadModelFileRows({path}, nullptr);
        // Exactly one of these holds: some rows and no box, or no rows and one box.
        EXPECT_EQ(rows.empty(), boxes.presenter->boxes.size() == 1u) << path;
        for (const ImportListEntry& row : rows)
            EXPECT_GT(row.Mesh->GetNumberOfCells(), 0) << path;
    }
    // More than 100 files keeps a nearly empty data tree from passing unnoticed.
    EXPECT_GT(files, 100);
}

// What point merging and the clean filter make of a soup: coincident
// corners (also -0 and 0) are one point, collapsed triangles and the points
// only they used are gone.
TEST_F(ModelFileReadingTest, TriangleSoupsMergeAsTheCleanFilterWould)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Float coordinates, so that −0.0f and 0.0f are both stored as given.
    points->SetDataTypeToFloat();
    const float corners[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},      // triangle 0
                                {1, 0, 0}, {-0.0f, 0, 0}, {0, 0, 1},  // shares an edge with 0
                                {5, 5, 5}, {5, 5, 5}, {7, 7, 7},      // collapsed: (7,7,7) unused
                                {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Each corner is inserted as a new point: 12 points for 4 triangles, with nothing shared yet.
    for (int t = 0; t < 4; ++t) {
        vtkIdType ids[3];
        for (int k = 0; k < 3; ++k)
            ids[k] = points->InsertNextPoint(corners[3 * t + k]);
        polys->InsertNextCell(3, ids);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    const vtkSmartPointer<vtkPolyData> merged = MergeTriangleSoup(soup);
    ASSERT_TRUE(merged);
    // Left are the origin, (1,0,0), (0,1,0) and (0,0,1); the collapsed triangle goes, and with it
    // (5,5,5) and (7,7,7). Triangles 0, 1 and 3 remain.
    EXPECT_EQ(merged->GetNumberOfPoints(), 4);
    EXPECT_EQ(merged->GetNumberOfCells(), 3);
    const double expected[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Points are numbered in the order they first appear, with −0 merged into the origin.
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(merged->GetPoint(p)[k], expected[p][k]);
    // The three remaining triangles share edges pairwise, so they form one region.
    EXPECT_EQ(ExtractConnectedRegions(merged, 1).size(), 1u);
}

/*
 * Tests two steps of model import: joining the rows a person gave a jaw role into one mesh per
 * role, and saving those meshes as a series in a patient folder. The role test feeds
 * BuildRoleMeshes rows made by RoleRow, some given uniform texture coordinates by WithTCoords, and
 * checks each role's mode, cell count and texture. The save tests share a fixture that makes a
 * fresh patient folder, records every integrity question the task asks and answers it with a
 * chosen value. They then check the files, ini and series record the task leaves, or the error box
 * it shows when writing fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <sys/stat.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>

#include "ImportTestSupport.h"
#include "patientstore/tests/MeshFixtures.h"
#include "RoleAssignment.h"
#include "SaveImportedSeries.h"
#include "common/vtkPLYReaderD.h"
#include "general/Exceptions.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/SeriesInfo.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

using namespace importtest;

namespace {

// The series date; saved file names carry it as 240305 followed by a zero time 000000, which is
// why HasUpper looks for Upper240305000000-00.ply.
const platform::TDateTime kDay = platform::EncodeDate(2024, 3, 5);

// A mesh with texture coordinates all at (u, v).
vtkSmartPointer<vtkPolyData> WithTCoords(vtkSmartPointer<vtkPolyData> mesh, float u, float v)
{
    // A deep copy, so the shared mesh passed in gains no texture coordinates and can still serve
    // as an untextured row in other cases.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    // Two components per tuple and one tuple per point, so the array's length matches the point
    // count.
    tcoords->SetNumberOfComponents(2);
    tcoords->SetName("TCoords");
    for (vtkIdType p = 0; p < copy->GetNumberOfPoints(); ++p)
        tcoords->InsertNextTuple2(u, v);
    copy->GetPointData()->SetTCoords(tcoords);
    return copy;
}

// One row of the role list; a null texture marks the row as untextured.
RoleListEntry RoleRow(const std::string& name, ImportObjectType role, vtkSmartPointer<vtkPolyData> mesh,
                      vtkSmartPointer<vtkImageData> texture = nullptr)
{
    RoleListEntry row;
    row.Name = name;
    row.Role = role;
    row.Mesh = mesh;
    row.Texture = texture;
    return row;
}

} // namespace

TEST(RoleAssignmentTest, RowsOfOneRoleAreJoinedWithATextureThatFitsThem)
{
    // The label is the role's text before ": " and the name; no role gives an empty label, hence
    // ": jaw".
    EXPECT_EQ(RoleRowText(RoleRow("jaw", ImportObjectNone, nullptr)), ": jaw");
    EXPECT_EQ(RoleRowText(RoleRow("jaw", ImportObjectUpper, nullptr)), "Upper Model: jaw");
    EXPECT_EQ(RoleRowText(RoleRow("jaw", ImportObjectLower, nullptr)), "Lower Model: jaw");

    // The expected counts below use a's cell count for b too, so both spheres must have the same
    // number of cells.
    const auto a = Sphere(0), b = Sphere(5);
    const vtkIdType cells = a->GetNumberOfCells();
    // An 8 by 8 image gives the area 64 expected when one textured row keeps its image; a 16 by 8
    // one adds 128, so an atlas of both needs at least 192 pixels.
    const auto imageA = Image(8, 8, 10), imageB = Image(16, 8, 20);
    struct Case {
        const char* what;
        std::vector<RoleListEntry> rows;
        std::vector<ModelType> types;
        std::vector<vtkIdType> cellCounts;
        // A value of -1 means a texture is expected whose area is at least that of both images
        // together.
        std::vector<int> textureArea; // 0: no texture
    };
    const std::vector<Case> cases = {
        {"no roles", {RoleRow("x", ImportObjectNone, a)}, {}, {}, {}},
        {"two upper rows and a lower one",
         {RoleRow("u1", ImportObjectUpper, a), RoleRow("l", ImportObjectLower, b), RoleRow("u2", ImportObjectUpper, b)},
         {Upper, Lower}, {2 * cells, cells}, {0, 0}},
        {"one textured row keeps its image", {RoleRow("u", ImportObjectUpper, WithTCoords(a, 0.5f, 0.5f), imageA)},
         {Upper}, {cells}, {64}},
        {"textured and untextured rows give no texture",
         {RoleRow("u1", ImportObjectUpper, WithTCoords(a, 0.5f, 0.5f), imageA), RoleRow("u2", ImportObjectUpper, b)},
         {Upper}, {2 * cells}, {0}},
        {"untextured then textured gives none either",
         {RoleRow("u1", ImportObjectUpper, a), RoleRow("u2", ImportObjectUpper, WithTCoords(b, 0.5f, 0.5f), imageA)},
         {Upper}, {2 * cells}, {0}},
        {"textured rows share one atlas",
         {RoleRow("u1", ImportObjectUpper, WithTCoords(a, 0.5f, 0.5f), imageA),
          RoleRow("u2", ImportObjectUpper, WithTCoords(b, 0.5f, 0.5f), imageB)},
         {Upper}, {2 * cells}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NewMeshMap meshes = BuildRoleMeshes(c.rows);
        // Rows with no role produce no entry, so the map holds only the roles that occur.
        ASSERT_EQ(meshes.size(), c.types.size());
        std::size_t i = 0;
        for (ModelType type : c.types) {
            const NewMeshInfo& info = meshes.at(type);
            // Upper meshes carry mode 3 and lower ones mode 4, the same mode the save fixture
            // sets.
            EXPECT_EQ(info.Mode, type == Upper ? 3 : 4);
            EXPECT_EQ(info.Mesh->GetNumberOfCells(), c.cellCounts[i]);
            if (c.textureArea[i] == 0) {
                EXPECT_FALSE(info.Texture);
            } else {
                ASSERT_TRUE(info.Texture);
                int dims[3];
                info.Texture->GetDimensions(dims);
                // Positive areas are exact; the atlas case only checks a lower bound, since the
                // packing may leave spare pixels.
                if (c.textureArea[i] > 0)
                    EXPECT_EQ(dims[0] * dims[1], c.textureArea[i]);
                else
                    EXPECT_GE(dims[0] * dims[1], 8 * 8 + 16 * 8);
            }
            ++i;
        }
    }

    // The atlas case: each row's points now address its own part of the
    // atlas, and the rows' own coordinates are untouched.
    const std::vector<RoleListEntry> rows = {RoleRow("u1", ImportObjectUpper, WithTCoords(a, 0.5f, 0.5f), imageA),
                                             RoleRow("u2", ImportObjectUpper, WithTCoords(b, 0.5f, 0.5f), imageB)};
    // Rebuilt separately so the joined mesh's coordinates can be inspected point by point.
    const NewMeshInfo joined = BuildRoleMeshes(rows).at(Upper);
    vtkDataArray* tcoords = joined.Mesh->GetPointData()->GetTCoords();
    ASSERT_NE(tcoords, nullptr);
    const double* first = tcoords->GetTuple2(0);
    const double u0 = first[0], v0 = first[1];
    const double* last = tcoords->GetTuple2(joined.Mesh->GetNumberOfPoints() - 1);
    // Both rows had every point at (0.5, 0.5); the first point comes from u1 and the last from u2,
    // so a difference shows each row was moved into its own region.
    EXPECT_TRUE(u0 != last[0] || v0 != last[1]);
    // The row's mesh still reads 0.5, so the join worked on copies.
    EXPECT_FLOAT_EQ(rows[0].Mesh->GetPointData()->GetTCoords()->GetTuple2(0)[0], 0.5f);
    EXPECT_EQ(joined.Mesh->GetPointData()->GetArray("TextureLabel"), nullptr);

    // The last row of a role gives the segment map.
    std::vector<RoleListEntry> segmented = {RoleRow("u1", ImportObjectUpper, a), RoleRow("u2", ImportObjectUpper, b)};
    // Only the first row has a segment map; u2 is last and has none, so the joined role ends with
    // no segments.
    segmented[0].Segments[static_cast<ModelSegmentType>(3)] = a;
    EXPECT_TRUE(BuildRoleMeshes(segmented).at(Upper).Segments.empty());
}

class SaveImportedSeriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Each test gets its own patient folder inside the temporary root, so files from one test
        // never satisfy HasUpper in another.
        patient = MakePatientFolder(folder.Root());
    }
    SaveImportedSeriesData Data(vtkSmartPointer<vtkPolyData> upper)
    {
        SaveImportedSeriesData data;
        data.PatientDirectory = patient;
        data.Series = SeriesInfo("Start", kDay);
        data.Meshes[Upper].Mesh = upper;
        data.Meshes[Upper].Mode = 3;
        // Records each question and replies with the answer field, letting a test choose abort,
        // cancel or ignore.
        data.AskIntegrity = [this](const std::string& question) {
            questions.push_back(question);
            return answer;
        };
        return data;
    }
    bool HasUpper() const { return std::filesystem::exists(patient + "/Upper240305000000-00.ply"); }

    TempFolder folder {"/tmp", "vld-import-save-"};
    testenv::PresenterScope boxes;
    std::string patient;
    std::vector<std::string> questions;
    // Abort by default, so a test that never expects a question fails to save if one is asked.
    int answer = IntegrityAbort;
};

TEST_F(SaveImportedSeriesTest, SoundMeshesAreTurnedAndSavedWithoutAQuestion)
{
    SaveImportedSeriesData data = Data(Sphere(3));
    // A copy of the map, kept to compare the mesh pointer and bounds after the task.
    const NewMeshMap callers = data.Meshes;
    SaveImportedSeriesTask(nullptr, &data);
    EXPECT_TRUE(data.Success);
    EXPECT_TRUE(questions.empty());
    ASSERT_TRUE(HasUpper());
    platform::IniFile ini(patient + "/Upper240305000000-00.ini");
    EXPECT_EQ(ini.ReadInteger("Main", "Mode", -1), 3);
    EXPECT_EQ(GetSeriesInfo(patient, kDay).Name, "Start");
    // Saved in the system's own coordinates: x mirrored, y and z exchanged.
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName((patient + "/Upper240305000000-00.ply").c_str());
    reader->Update();
    double bounds[6];
    reader->GetOutput()->GetBounds(bounds);
    // Sphere(3) is centred at x = 3 in the caller's mesh (checked below), and the mirrored x puts
    // the saved centre at -3.
    EXPECT_NEAR((bounds[0] + bounds[1]) / 2, -3, 1e-5);
    // The caller's mesh is not changed.
    EXPECT_EQ(data.Meshes.at(Upper).Mesh, callers.at(Upper).Mesh);
    double callerBounds[6];
    callers.at(Upper).Mesh->GetBounds(callerBounds);
    EXPECT_NEAR((callerBounds[0] + callerBounds[1]) / 2, 3, 1e-5);
}

TEST_F(SaveImportedSeriesTest, IntegrityProblemsAskAndOnlyIgnoreSavesAsItIs)
{
    struct Case {
        int answer;
        bool saved;
    };
    // Abort and cancel both end in a CanceledException with nothing saved; only ignore saves.
    for (const Case& c : {Case {IntegrityAbort, false}, Case {IntegrityCancel, false}, Case {IntegrityIgnore, true}}) {
        SCOPED_TRACE(c.answer);
        questions.clear();
        answer = c.answer;
        SaveImportedSeriesData data = Data(Combined({Strip(60, 0), Strip(60, 100)})); // two holes: fails
        if (c.saved) {
            SaveImportedSeriesTask(nullptr, &data);
        } else {
            EXPECT_THROW(SaveImportedSeriesTask(nullptr, &data), zelutil::CanceledException);
        }
        EXPECT_EQ(data.Success, c.saved);
        EXPECT_EQ(HasUpper(), c.saved);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("\r\n\r\nThe imported data has integrity problems.  VLD Model Conversion Utility "
                                    "may not function correctly if it is imported.  You may Abort or Ignore and "
                                    "import as-is (NOT RECOMMENDED)."),
                  std::string::npos);
        // A position above zero means some text comes before the blank line, ahead of the standard
        // warning.
        EXPECT_GT(questions[0].find("\r\n\r\n"), 0u); // the test's own message comes first
    }
}

TEST_F(SaveImportedSeriesTest, AFailedWriteIsShownAndLeavesNothingHalfSaved)
{
    // A patient folder that went away, and (unless root) a read-only one.
    struct Case {
        const char* what;
        std::function<std::string()> prepare;
    };
    const std::vector<Case> cases = {
        {"missing folder", [this] { return folder.Root() + "/gone"; }},
        {"read-only folder",
         [this] {
             ::chmod(patient.c_str(), 0555);
             // When running as root the read-only folder would still take the write, so an empty
             // path makes the loop skip this case.
             return ::geteuid() == 0 ? std::string() : patient;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for every case, so the count of one box belongs to this case alone.
        boxes.presenter->boxes.clear();
        SaveImportedSeriesData data = Data(Sphere());
        data.PatientDirectory = c.prepare();
        if (data.PatientDirectory.empty())
            continue; // root writes into read-only folders
        SaveImportedSeriesTask(nullptr, &data);
        ::chmod(patient.c_str(), 0755);
        EXPECT_FALSE(data.Success);
        EXPECT_FALSE(HasUpper());
        // Checks the directory actually given as well, which differs from patient in the
        // missing-folder case.
        EXPECT_FALSE(std::filesystem::exists(data.PatientDirectory + "/Upper240305000000-00.ply"));
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Error);
        // The error text names the folder that could not be written.
        EXPECT_NE(boxes.presenter->boxes[0].text.find(data.PatientDirectory), std::string::npos);
    }
    ::chmod(patient.c_str(), 0755);
}

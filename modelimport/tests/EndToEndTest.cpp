/*
 * Drives the model import path on real scan files without any window: an STL arch, a PLY scan and
 * a textured OBJ are read into import rows, one tooth label is spread along the arch, the checked
 * rows are built into import models, given roles and saved as a series by SaveImportedSeriesTask,
 * and the saved PLY files are read back and compared with what went in. The fixture skips every
 * test when any of the three real files is absent and gives each test a fresh patient folder
 * inside a temporary root. The integrity question comes through the AskIntegrity callback instead
 * of a dialog, and both tests answer it with Ignore.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <vtkPolyData.h>

#include "ImportObjectList.h"
#include "ImportTestSupport.h"
#include "ModelFileRows.h"
#include "RoleAssignment.h"
#include "SaveImportedSeries.h"
#include "common/ModelTexture.h"
#include "common/vtkPLYReaderD.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/SeriesInfo.h"
#include "platform/DateTime.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RealTestData.h"

using namespace importtest;

namespace {

const std::string kReal = VLD_TESTDATA_REAL;
const std::string kArch = kReal + "/sjtu-dental/case45_upper.stl";
const std::string kPly = kReal + "/iosseg/003_L.ply";
const std::string kObj = kReal + "/trimesh/fuze.obj";
// The saved file names are built from this day, so each check below looks for names such as
// Upper240601000000-00.ply.
const platform::TDateTime kDay = platform::EncodeDate(2024, 6, 1);

// Centre of the bounding box: GetBounds fills xmin, xmax, ymin, ymax, zmin, zmax, so each axis
// takes the midpoint of its pair.
std::array<double, 3> Centre(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// DeepCopy gives the returned mesh its own data, so it stays valid after the reader is released; a
// reader without a texture name yields an empty string.
vtkSmartPointer<vtkPolyData> ReadBack(const std::string& path, std::string* textureName = nullptr)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    if (textureName)
        *textureName = reader->GetTextureFileName() ? reader->GetTextureFileName() : "";
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(reader->GetOutput());
    return mesh;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // GTEST_SKIP in SetUp skips the test body, and the patient folder is then never created.
        for (const std::string& file : {kArch, kPly, kObj})
            if (!std::filesystem::exists(file))
                GTEST_SKIP() << realdata::Absent(file);
        patient = folder.Root() + "/patient";
        std::filesystem::create_directories(patient);
    }

    TempFolder folder {"/tmp", "vld-import-e2e-"};
    testenv::PresenterScope boxes;
    std::string patient;
};

} // namespace

TEST_F(EndToEndTest, RealArchesBecomeASavedSeriesThatReadsBack)
{
    ImportObjectList list;
    list.AddNewRows(ReadModelFileRows({kArch, kPly, kObj}, nullptr));
    // No file raised a message through the test presenter.
    EXPECT_TRUE(boxes.presenter->boxes.empty());

    // The PLY scan is one object, the arch 14 separate teeth, the OBJ one textured object.
    ASSERT_EQ(list.Entries.size(), 16u);
    EXPECT_EQ(list.Entries[0].Name, "003_L");
    EXPECT_EQ(list.Entries[0].Mesh->GetNumberOfCells(), 16000);
    EXPECT_EQ(list.Entries[1].Name, "case45_upper (object #1)");
    EXPECT_EQ(list.Entries[14].Name, "case45_upper (object #14)");
    EXPECT_EQ(list.Entries[15].Name, "fuze");
    EXPECT_TRUE(list.Entries[15].Texture);
    EXPECT_TRUE(list.Entries[0].Checked && list.Entries[1].Checked && list.Entries[2].Checked);
    EXPECT_FALSE(list.Entries[3].Checked);
    // The sum of the fourteen teeth's cells, used later to check that the joined arch model and
    // its saved file keep every cell.
    vtkIdType teethCells = 0;
    for (int i = 1; i <= 14; ++i)
        teethCells += list.Entries[i].Mesh->GetNumberOfCells();
    EXPECT_EQ(teethCells, 76014);

    // Label the tooth at one end of the arch (the one farthest from the
    // objects' mean) as the right second molar: the thirteen teeth along the
    // arch are numbered 1 to 13, each next type a near neighbour of the last;
    // the one object inside the arch (nearest the mean) is no step of the
    // walk and keeps no type.
    std::array<double, 3> mean = {0, 0, 0};
    // Mean of the fourteen box centres; end becomes the farthest tooth and inside the nearest,
    // both starting at row 1, and the strict comparisons keep the first row of any tie.
    for (int i = 1; i <= 14; ++i)
        for (int k = 0; k < 3; ++k)
            mean[k] += Centre(list.Entries[i].Mesh)[k] / 14;
    int end = 1, inside = 1;
    for (int i = 1; i <= 14; ++i) {
        const double d = Distance(Centre(list.Entries[i].Mesh), mean);
        if (d > Distance(Centre(list.Entries[end].Mesh), mean))
            end = i;
        if (d < Distance(Centre(list.Entries[inside].Mesh), mean))
            inside = i;
    }
    // The label is given as a combo item index, FirstToothItem + 1; the checks below expect every
    // other grouped tooth except the inside one to get a type from 1 to 13.
    list.ChooseSegment(end, FirstToothItem + 1);
    EXPECT_EQ(list.Entries[inside].SegmentType, NoSegment);
    std::vector<int> rowOfType(16, -1);
    for (int i = 1; i <= 14; ++i) {
        // Every arch row shares the end row's mesh pointer as its GroupKey, which is what ties the
        // group together.
        EXPECT_EQ(list.Entries[i].GroupKey, list.Entries[end].Mesh);
        if (i == inside)
            continue;
        const int type = list.Entries[i].SegmentType;
        ASSERT_GE(type, 1) << i;
        ASSERT_LE(type, 13) << i;
        EXPECT_EQ(rowOfType[type], -1) << "type " << type << " twice";
        rowOfType[type] = i;
    }
    // For each type, the tooth with the next type must be no farther than the second smallest
    // distance to the other teeth, so it must be one of the two nearest neighbours; 1e-9 absorbs
    // rounding.
    for (int type = 1; type < 13; ++type) {
        const auto here = Centre(list.Entries[rowOfType[type]].Mesh);
        std::vector<double> distances;
        for (int i = 1; i <= 14; ++i)
            if (i != rowOfType[type] && i != inside)
                distances.push_back(Distance(here, Centre(list.Entries[i].Mesh)));
        std::sort(distances.begin(), distances.end());
        EXPECT_LE(Distance(here, Centre(list.Entries[rowOfType[type + 1]].Mesh)), distances[1] + 1e-9) << type;
    }

    // The whole arch, the scan and the textured object go to the role dialog.
    list.SetChecked(1, true);
    list.Entries[15].Checked = true;
    const ImportModels models = list.BuildImportModels();
    ASSERT_EQ(models.Models.size(), 3u);
    EXPECT_EQ(models.Models[0].first, "003_L");
    EXPECT_EQ(models.Models[1].first, "case45_upper (object #1)");
    EXPECT_EQ(models.Models[1].second->GetNumberOfCells(), teethCells);
    EXPECT_FALSE(models.Textures[1]);
    EXPECT_TRUE(models.Textures[2]);

    // Roles: the scan is the lower model, the arch the upper one, the OBJ none.
    std::vector<RoleListEntry> roles(3);
    for (int i = 0; i < 3; ++i) {
        roles[i].Name = models.Models[i].first;
        roles[i].Mesh = models.Models[i].second;
        roles[i].Texture = models.Textures[i];
    }
    roles[0].Role = ImportObjectLower;
    roles[1].Role = ImportObjectUpper;
    SaveImportedSeriesData data;
    data.PatientDirectory = patient;
    data.Series = SeriesInfo("Study models", kDay);
    data.Meshes = BuildRoleMeshes(roles);
    std::vector<std::string> questions;
    // Every integrity question is recorded and answered with Ignore, so the save goes on; one
    // question is expected.
    data.AskIntegrity = [&questions](const std::string& q) {
        questions.push_back(q);
        return int(IntegrityIgnore);
    };
    SaveImportedSeriesTask(nullptr, &data);
    ASSERT_TRUE(data.Success);
    EXPECT_EQ(questions.size(), 1u); // the teeth overlap their neighbours

    // The series reads back: its name, both arches turned into the system's
    // coordinates, no texture, the display modes.
    const SeriesInfoSet series = GetPatientDirectorySeries(patient);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series.begin()->Name, "Study models");
    EXPECT_EQ(series.begin()->Date, kDay);
    const auto upper = ReadBack(patient + "/Upper240601000000-00.ply");
    const auto lower = ReadBack(patient + "/Lower240601000000-00.ply");
    EXPECT_EQ(upper->GetNumberOfCells(), teethCells);
    EXPECT_EQ(lower->GetNumberOfCells(), 16000);
    // The saved lower model is compared by its bounds with the mesh before saving: x is mirrored
    // and y and z are swapped.
    double before[6], after[6];
    models.Models[0].second->GetBounds(before);
    lower->GetBounds(after);
    EXPECT_NEAR(after[0], -before[1], 1e-3); // x mirrored
    EXPECT_NEAR(after[2], before[4], 1e-3);  // y is the old z
    EXPECT_NEAR(after[4], before[2], 1e-3);  // z is the old y
    // The textured OBJ had no role, so no JPG is written beside the upper model, though its INI
    // file is.
    EXPECT_FALSE(std::filesystem::exists(patient + "/Upper240601000000-00.jpg"));
    EXPECT_TRUE(std::filesystem::exists(patient + "/Upper240601000000-00.ini"));
}

// The OBJ alone as the upper model: its texture must be saved as a JPG named like the PLY and read
// back with the same width and height.
TEST_F(EndToEndTest, ATexturedObjSavesItsImageBesideTheModel)
{
    std::vector<ImportListEntry> rows = ReadModelFileRows({kObj}, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    std::vector<RoleListEntry> roles(1);
    roles[0].Name = rows[0].Name;
    roles[0].Mesh = rows[0].Mesh;
    roles[0].Texture = rows[0].Texture;
    roles[0].Role = ImportObjectUpper;
    SaveImportedSeriesData data;
    data.PatientDirectory = patient;
    data.Series = SeriesInfo("Textured", kDay);
    data.Meshes = BuildRoleMeshes(roles);
    data.AskIntegrity = [](const std::string&) { return int(IntegrityIgnore); };
    SaveImportedSeriesTask(nullptr, &data);
    ASSERT_TRUE(data.Success);

    const std::string ply = patient + "/Upper240601000000-00.ply";
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto texture = vtkSmartPointer<vtkImageData>::New();
    std::string texturePath;
    // LoadPlyWithTexture reports the texture's path, which must name the JPG written beside the
    // PLY.
    ASSERT_EQ(LoadPlyWithTexture(ply.c_str(), mesh, texture, &texturePath), kModelLoaded);
    EXPECT_EQ(std::filesystem::path(texturePath).filename(), "Upper240601000000-00.jpg");
    EXPECT_EQ(mesh->GetNumberOfCells(), rows[0].Mesh->GetNumberOfCells());
    int saved[3], read[3];
    texture->GetDimensions(saved);
    rows[0].Texture->GetDimensions(read);
    EXPECT_EQ(saved[0], read[0]);
    EXPECT_EQ(saved[1], read[1]);
}

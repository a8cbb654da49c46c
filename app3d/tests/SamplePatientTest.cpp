/*
 * Tests the generated sample patient. MakeSamplePatient writes a patient folder with its ID in the
 * ini file and two dated series of upper and lower arch models, the newer one textured. Each test
 * makes the patient in a fresh TestDirectory, walks its series, finds each model with
 * FindModelFile and loads it with LoadPlyWithTexture. The tests check the arches' placement, the
 * texture coordinates, the integrity checks and the triangle areas, and they run one round trip
 * through export, extraction and merge.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangle.h>

#include "app3d/SamplePatient.h"
#include "common/ModelTexture.h"
#include "general/SharedUtility.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/Archiver.h"
#include "patientstore/MeshCheck.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/StoreTestFiles.h"

namespace {

TEST(SamplePatient, TwoDatedSeriesOfUpperAndLowerModelsTheNewerTextured)
{
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    // The returned path is the ID folder with a trailing slash, even though data.Path() has none;
    // passing a trailing slash later returns the same path.
    EXPECT_EQ(directory, data.Path() + "/000123/");
    EXPECT_EQ(TPatientINI(directory).ID, "000123");

    const SeriesInfoSet series = GetPatientDirectorySeries(directory);
    ASSERT_EQ(series.size(), 2u);
    // First and last in the set's order.
    EXPECT_EQ(series.begin()->Name, "Initial records");
    EXPECT_EQ(series.rbegin()->Name, "Progress");

    for (const SeriesInfo& s : series) {
        // Only the "Progress" models are expected to find their texture; the others load their
        // mesh and report kTextureNotFound.
        const bool textured = s.Name == "Progress";
        // Filled from Upper before Lower reads it, which holds because the inner loop visits Upper
        // first.
        double upperBounds[6] = {};
        for (const ModelType type : {Upper, Lower}) {
            SCOPED_TRACE(s.Name + " " + ModelTypeCodes[type]);
            const std::string file = FindModelFile(directory, type, s.Date, 0, true, false);
            ASSERT_FALSE(file.empty());
            auto mesh = vtkSmartPointer<vtkPolyData>::New();
            auto texture = vtkSmartPointer<vtkImageData>::New();
            const int result = LoadPlyWithTexture((directory + file).c_str(), mesh, texture, nullptr);
            EXPECT_EQ(result, textured ? kModelLoaded : kTextureNotFound);
            EXPECT_GT(mesh->GetNumberOfCells(), 5000);
            double b[6];
            // VTK bounds order: xmin, xmax, ymin, ymax, zmin, zmax.
            mesh->GetBounds(b);
            // The arches meet at the occlusal plane y = 0, incisors towards +z.
            if (type == Upper) {
                // The upper arch lies above y = 0, with a tolerance of 0.5, and reaches beyond z =
                // 30.
                EXPECT_GT(b[2], -0.5);
                EXPECT_GT(b[5], 30);
                std::copy(b, b + 6, upperBounds);
            } else {
                // The lower arch lies below y = 0, and its front stops short of the upper arch's
                // front.
                EXPECT_LT(b[3], 0.5);
                EXPECT_LT(b[5], upperBounds[5]);
            }
            // Centred on x = 0 within 1: for example, bounds of -25.3 and 25.8 pass.
            EXPECT_NEAR(b[0], -b[1], 1.0);
        }
    }

    // Making it again keeps what is there.
    EXPECT_EQ(MakeSamplePatient(data.Path() + "/", "000123"), directory);
    // Making the sample again adds no series.
    EXPECT_EQ(GetPatientDirectorySeries(directory).size(), 2u);
}

// The textured models, as saved, point only into their texture: every
// texture coordinate lies within 0 to 1.
TEST(SamplePatient, TextureCoordinatesStayWithinTheTexture)
{
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    // Counts the models that loaded with their texture; 2 means the upper and lower models of the
    // textured series.
    int textured = 0;
    for (const SeriesInfo& s : GetPatientDirectorySeries(directory)) {
        for (const ModelType type : {Upper, Lower}) {
            SCOPED_TRACE(s.Name + " " + ModelTypeCodes[type]);
            auto mesh = vtkSmartPointer<vtkPolyData>::New();
            auto texture = vtkSmartPointer<vtkImageData>::New();
            // Models whose texture is not found are skipped, not failed.
            if (LoadPlyWithTexture((directory + FindModelFile(directory, type, s.Date, 0, true, false)).c_str(), mesh,
                                   texture, nullptr) != kModelLoaded)
                continue;
            ++textured;
            vtkDataArray* coordinates = mesh->GetPointData()->GetTCoords();
            ASSERT_TRUE(coordinates);
            for (int component = 0; component < 2; ++component) {
                double range[2];
                // Component 0 is the first texture coordinate and component 1 the second.
                coordinates->GetRange(range, component);
                EXPECT_GE(range[0], 0.0) << component;
                EXPECT_LE(range[1], 1.0) << component;
                // Spread over the texture, not squeezed into a corner of it.
                EXPECT_GT(range[1] - range[0], 0.5) << component;
            }
        }
    }
    EXPECT_EQ(textured, 2);
}

// Every model of the sample passes the suite's integrity tests: one closed
// shell a crown, one for the gum, none cutting another.
TEST(SamplePatient, EveryModelPassesTheIntegrityTests)
{
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    for (const SeriesInfo& s : GetPatientDirectorySeries(directory)) {
        for (const ModelType type : {Upper, Lower}) {
            SCOPED_TRACE(s.Name + " " + ModelTypeCodes[type]);
            MeshCheckMode mode = MeshCheckTest;
            try {
                // A failed check throws; catching it records the failure and lets the remaining
                // models still be checked.
                CheckMeshFileIntegrity(directory + FindModelFile(directory, type, s.Date, 0, true, false), type,
                                       &mode, nullptr);
            } catch (const EMeshIntegrityError& e) {
                ADD_FAILURE() << e.Message();
            }
        }
    }
}

// As saved (single-precision points) and cleaned as the views and the web
// export clean it, no triangle of an arch collapses: every one has area.
TEST(SamplePatient, NoTriangleOfAnArchIsWithoutArea)
{
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    for (const SeriesInfo& s : GetPatientDirectorySeries(directory)) {
        for (const ModelType type : {Upper, Lower}) {
            SCOPED_TRACE(s.Name + " " + ModelTypeCodes[type]);
            auto mesh = vtkSmartPointer<vtkPolyData>::New();
            // No texture is requested. Any result except kModelUnreadable is accepted, so a
            // missing texture does not matter here.
            ASSERT_NE(LoadPlyWithTexture((directory + FindModelFile(directory, type, s.Date, 0, true, false)).c_str(),
                                         mesh, nullptr, nullptr),
                      kModelUnreadable);
            // Starts far above any real area, so the first triangle sets it.
            double smallest = 1e30;
            vtkNew<vtkIdList> ids;
            for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
                mesh->GetCellPoints(c, ids);
                // Every cell must be a triangle for the area computation below to cover the whole
                // mesh.
                ASSERT_EQ(ids->GetNumberOfIds(), 3);
                double p[3][3];
                for (int k = 0; k < 3; ++k)
                    mesh->GetPoint(ids->GetId(k), p[k]);
                smallest = std::min(smallest, vtkTriangle::TriangleArea(p[0], p[1], p[2]));
            }
            // The limit is in squared model units.
            EXPECT_GT(smallest, 1e-4);
            vtkNew<vtkCleanPolyData> clean;
            // Point merging joins coincident points, and a triangle that collapses then turns into
            // a line or a vertex. Zero lines, zero vertices and an unchanged polygon count
            // therefore show that none collapsed.
            clean->PointMergingOn();
            clean->SetInputData(mesh);
            clean->Update();
            EXPECT_EQ(clean->GetOutput()->GetNumberOfLines(), 0);
            EXPECT_EQ(clean->GetOutput()->GetNumberOfVerts(), 0);
            EXPECT_EQ(clean->GetOutput()->GetNumberOfPolys(), mesh->GetNumberOfPolys());
        }
    }
}

// Exported with the integrity tests and merged into a fresh patient folder
// with them again: both series arrive whole.
TEST(SamplePatient, ItsExportImportsAgain)
{
    if (GetArchiverPath().empty())
        GTEST_SKIP() << "7za is not installed";
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    // The dates of both series, used for the export and again for the merge.
    const std::set<platform::TDateTime> dates = GetSeriesDates(GetPatientDirectorySeries(directory));
    ExportCategorySet categories = AllExportCategories();
    // Exports every category except the patient's images.
    categories.Exclude(PatientDirectoryImages);
    const std::string archive = data.Path() + "/000123.vld";
    MeshCheckMode exportMode = MeshCheckTest;
    ExportPatientDirectory(directory, dates, categories, archive, &exportMode, false, nullptr, 0.0, nullptr);

    const std::string unpacked = data.Path() + "/unpacked/";
    const std::string target = data.Path() + "/imported/";
    ForceDirectoryPath(unpacked);
    ForceDirectoryPath(target);
    // Unpacks into a separate folder, then merges into an empty target, checking the models again
    // on import.
    ExtractArchive(archive, unpacked, nullptr);
    MeshCheckMode importMode = MeshCheckTest;
    MergePatientDirectory(target, unpacked, dates, &importMode, nullptr);

    const SeriesInfoSet imported = GetPatientDirectorySeries(target);
    // Both series arrive with their dates, and the last one keeps its name.
    EXPECT_EQ(GetSeriesDates(imported), dates);
    EXPECT_EQ(imported.rbegin()->Name, "Progress");
    EXPECT_EQ(TPatientINI(target).ID, "000123");
    // The merged models must match the originals byte for byte.
    for (const platform::TDateTime date : dates)
        for (const ModelType type : {Upper, Lower})
            EXPECT_EQ(ReadWholeFile(target + FindModelFile(target, type, date, 0, true, false)),
                      ReadWholeFile(directory + FindModelFile(directory, type, date, 0, true, false)));
}

} // namespace

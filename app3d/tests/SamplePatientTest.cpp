#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "app3d/SamplePatient.h"
#include "common/ModelTexture.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/StoreTestFiles.h"

namespace {

TEST(SamplePatient, TwoDatedSeriesOfUpperAndLowerModelsTheNewerTextured)
{
    TestDirectory data;
    const std::string directory = MakeSamplePatient(data.Path(), "000123");
    EXPECT_EQ(directory, data.Path() + "/000123/");
    EXPECT_EQ(TPatientINI(directory).ID, "000123");

    const SeriesInfoSet series = GetPatientDirectorySeries(directory);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.begin()->Name, "Initial records");
    EXPECT_EQ(series.rbegin()->Name, "Progress");

    for (const SeriesInfo& s : series) {
        const bool textured = s.Name == "Progress";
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
            mesh->GetBounds(b);
            // The arches meet at the occlusal plane y = 0, incisors towards +z.
            if (type == Upper) {
                EXPECT_GT(b[2], -0.5);
                EXPECT_GT(b[5], 30);
                std::copy(b, b + 6, upperBounds);
            } else {
                EXPECT_LT(b[3], 0.5);
                EXPECT_LT(b[5], upperBounds[5]);
            }
            EXPECT_NEAR(b[0], -b[1], 1.0);
        }
    }

    // Making it again keeps what is there.
    EXPECT_EQ(MakeSamplePatient(data.Path() + "/", "000123"), directory);
    EXPECT_EQ(GetPatientDirectorySeries(directory).size(), 2u);
}

} // namespace

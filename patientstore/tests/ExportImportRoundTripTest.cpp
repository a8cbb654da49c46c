/*
 * Exports the fixture patient to a ".vld" archive with the store, then brings it back the way an
 * import does, through the checked extraction and a merge. It then checks that both series return
 * with their names, models and textures. SetUp builds the patient and exports it again for each
 * test. Import unpacks the archive into a fresh work directory and merges the two series dates
 * into the target, and ExpectBothSeriesWithNamesAndTextures does the shared checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExportFixtures.h"
#include "StoreTestSupport.h"
#include "patientstore/ArchiveCheck.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/Archiver.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/TempDirectory.h"

using namespace exportfixture;

namespace {

bool IsFile(const std::string& path)
{
    return std::filesystem::is_regular_file(path);
}

// A patient exported by the store, then opened and merged as an import does.
class ExportImportRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip happens before anything is built or exported, so no test here runs without 7za.
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        patient = temp.Folder("patient");
        MakePatient(patient);
        archive = temp.Path("Smith.vld");
        MeshCheckMode mode = MeshCheckTest;
        ExportCategorySet categories = AllExportCategories();
        // Every category except PatientDirectoryImages goes into the archive.
        categories.Exclude(PatientDirectoryImages);
        ExportPatientDirectory(patient, {FirstDay(), SecondDay()}, categories, archive, &mode, false, nullptr, 0.0,
                               nullptr);
    }

    // Unpacks the archive through the checked path and merges both series into target.
    void Import(const std::string& target)
    {
        TempDirectory work;
        ExtractPatientArchiveChecked(archive, work.GetPath(), nullptr);
        MeshCheckMode mode = MeshCheckTest;
        MergePatientDirectory(target, work.GetPath(), {FirstDay(), SecondDay()}, &mode, nullptr);
    }

    void ExpectBothSeriesWithNamesAndTextures(const std::string& target, size_t seriesCount)
    {
        // Inside this helper a failed ASSERT returns only from the helper; the calling test's own
        // checks still run.
        ASSERT_EQ(GetPatientDirectorySeries(target).size(), seriesCount);
        EXPECT_EQ(GetSeriesInfo(target, FirstDay()).Name, "Final");
        EXPECT_EQ(GetSeriesInfo(target, SecondDay()).Name, "");
        for (const char* name : {"Upper210524000000-00.ply", "Lower210524000000-00.ply", "Lower210525000000-00.ply",
                                 "Upper210524000000-96.ply", "Upper210524000000-96.jpg",
                                 "FaceRL210524000000-00.ply", "FaceRL210524000000-00.jpg"})
            EXPECT_TRUE(IsFile(target + "/" + name)) << name;
        // The plain upper model of the first day must be found by its bare file name, not by a
        // path.
        EXPECT_EQ(FindModelFile(target, Upper, FirstDay(), 0, true, false), "Upper210524000000-00.ply");
    }

    PrivateTemp temp;
    std::string patient;
    std::string archive;
};

} // namespace

TEST_F(ExportImportRoundTrip, IntoAnEmptyPatientDirectory)
{
    const std::string target = temp.Folder("new patient");
    Import(target);
    ExpectBothSeriesWithNamesAndTextures(target, 2);
    // The archive carried the anonymised record: the examinee practice name.
    TPatientINI record(target);
    EXPECT_EQ(record.ID, "1234");
    EXPECT_EQ(record.PracticeName, ExamineePracticeName);
}

TEST_F(ExportImportRoundTrip, IntoAnExistingPatientKeepsItsOwnSeriesAndID)
{
    const std::string target = temp.Folder("existing");
    // An existing patient with its own series dated "200101", a name for that series and its own
    // ID "9-9".
    WriteModel(target + "/Upper200101000000-00.ply");
    WriteSeriesNames(target, {SeriesInfo("Earlier", ParseSeriesDate("200101"))});
    TPatientINI own(target);
    own.ID = "9-9";
    own.FirstName = "Jane";
    own.LastName = "Smith";
    own.Save();

    Import(target);
    // Three series are expected: the earlier one plus the two that were imported.
    ExpectBothSeriesWithNamesAndTextures(target, 3);
    EXPECT_TRUE(IsFile(target + "/Upper200101000000-00.ply"));
    EXPECT_EQ(GetSeriesInfo(target, ParseSeriesDate("200101")).Name, "Earlier");
    // The patient's existing ID is kept; the archive's "1234" does not replace it.
    EXPECT_EQ(TPatientINI(target).ID, "9-9");
}

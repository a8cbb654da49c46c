/*
 * Tests how a patient folder is exported into a .vld archive: which files each export category
 * adds, how File.INI is anonymised, and that failures or cancels leave an existing archive
 * unchanged. The fixture builds a sample patient in a private temp folder and aims every export at
 * out/1234.vld. Export runs ExportPatientDirectory over the first two days with mesh checks
 * skipped. The tests then inspect the archive either by listing it or by extracting it with the
 * same archiver into a fresh work directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Archiver.h"
#include "ExportFixtures.h"
#include "PatientExport.h"
#include "Patini.h"
#include "SeriesInfo.h"
#include "StoreTestSupport.h"
#include "TempDirectory.h"
#include "general/tests/TestEnvironment.h"

using namespace exportfixture;

namespace {

// What every plain export of the fixture holds: the anonymised INI, the names,
// each series' main models with textures and the INI companions.
const std::set<std::string> BaseFiles{
    "File.INI",
    "ModelSeriesInfo.ini",
    "Upper210524000000-96.ply",
    "Upper210524000000-96.jpg",
    "Upper210524000000-00.ini",
    "Upper210524000000-96.ini",
    "Upper210524000000-Tx.ini",
    "Lower210524000000-00.ply",
    "Lower210524000000-00.ini",
    "Lower210524000000-Tx.ini",
    "FaceRL210524000000-00.ply",
    "FaceRL210524000000-00.jpg",
    "FaceRL210524000000-00.ini",
    "FaceBS210524000000-00.ply",
    "Lower210525000000-00.ply",
};

class PatientExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test lists or extracts an archive, so the whole fixture is skipped when no
        // archiver path is found.
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "no 7za on this machine";
        testenv::EnsureApplication();
        patient = temp.Folder("Smith, Jane");
        MakePatient(patient);
        out = temp.Folder("out");
        // The archive is named after the fixture's patient ID 1234; the failure test relies on
        // that name to tell the archive from anything left beside it.
        archive = out + "/1234.vld";
    }

    // A non-empty dir exports that folder instead of the fixture patient; the date list is fixed
    // to the fixture's two days.
    void Export(ExportCategorySet categories, bool web = false, zelutil::ProgressCallback* progress = nullptr,
                const std::string& dir = std::string())
    {
        // Skipping the check keeps the fixture's sample models from being judged; a null mode
        // would mean test, as the mesh-check test shows.
        MeshCheckMode mode = MeshCheckSkip;
        ExportPatientDirectory(dir.empty() ? patient : dir, {FirstDay(), SecondDay()}, categories, archive, &mode,
                               web, progress, 0.0, nullptr);
    }

    // The archive's files, extracted into a fresh work directory.
    std::unique_ptr<TempDirectory> Extract()
    {
        // The extracted files live as long as the returned pointer; dropping it deletes the work
        // directory.
        auto work = std::make_unique<TempDirectory>();
        ExtractArchive(archive, work->GetPath(), nullptr);
        return work;
    }

    PrivateTemp temp;
    std::string patient;
    std::string out;
    std::string archive;
};

// Takes files by value so BaseFiles itself is never changed; for example, Plus(BaseFiles, teeth)
// gives the 15 base names plus 2, that is 17.
std::set<std::string> Plus(std::set<std::string> files, const std::set<std::string>& more)
{
    files.insert(more.begin(), more.end());
    return files;
}

} // namespace

TEST_F(PatientExportTest, CategoriesChooseTheFileSet)
{
    const std::set<std::string> teeth{"Upper210524000000-01.ply", "Upper210524000000-r01.ply"};
    struct Case {
        ExportCategorySet categories;
        std::set<std::string> expected;
    };
    // The empty set and categories 0, 2 and 4 alone add no file; the plan files appear only when 4
    // comes with 3; category 1 is left out because its export throws.
    const Case cases[] = {
        {{}, BaseFiles},
        {{0}, BaseFiles},
        {{2}, BaseFiles},
        {{3}, Plus(BaseFiles, teeth)},
        {{4}, BaseFiles},
        {{3, 4}, Plus(Plus(BaseFiles, teeth), {"210524 plan.tpl", "210524 plan.idb"})},
        {{5}, Plus(BaseFiles, {"FacialAnalysis210524000000-00.xml", "FaceRL210524000000-00.xml"})},
        {{6}, Plus(BaseFiles, {"ALI-210524-1.ply"})},
        {{7}, Plus(BaseFiles, {"IDB-210524-1.ply"})},
        {{8}, Plus(BaseFiles, {"WaxBt210524000000-00.ply", "WaxBt210524000000-00.ini", "Upper210524000000-00.ply"})},
    };
    // Each case writes the same archive again, so a listing shows only that case's files.
    for (const Case& c : cases) {
        Export(c.categories);
        EXPECT_EQ(ListArchive(archive), c.expected) << "categories " << c.categories.Bits();
    }
    // The patient directory is only read.
    EXPECT_FALSE(Exists(patient + "/COModels-210524.js"));
}

TEST_F(PatientExportTest, DatesWithoutModelsStillCount)
{
    // No Upper on the second day, so its texture INI name is plain "Tx.ini";
    // the third day has no files at all but still names its series.
    WriteTextFile(patient + "/Tx.ini", "[Texture]\r\n");
    // The helper fixes two dates, so a third day needs a direct call.
    const platform::TDateTime third = platform::EncodeDate(2021, 5, 26);
    MeshCheckMode mode = MeshCheckSkip;
    ExportPatientDirectory(patient, {FirstDay(), SecondDay(), third}, {}, archive, &mode, false, nullptr, 0.0,
                           nullptr);
    // Only Tx.ini is added; the third day adds no file, only a line in ModelSeriesInfo.ini.
    EXPECT_EQ(ListArchive(archive), Plus(BaseFiles, {"Tx.ini"}));
    auto work = Extract();
    EXPECT_NE(ReadTextFile(work->GetPath() + "/ModelSeriesInfo.ini").find("210526="), std::string::npos);
}

TEST_F(PatientExportTest, ArchivedPatientFileIsAnonymised)
{
    Export({});
    auto work = Extract();
    TPatientINI ini(work->GetPath());
    // Kept: the ID, phone, model number and gender.
    EXPECT_EQ(ini.ID, "1234");
    EXPECT_EQ(ini.OfficePhone, "555-0100");
    EXPECT_EQ(ini.ModelNumber, "M7");
    EXPECT_EQ(ini.Gender, 1);
    EXPECT_EQ(ini.PracticeName, "VLD Clinical Examinee");
    for (const std::string* field : {&ini.SSNumber, &ini.FirstName, &ini.LastName, &ini.PreferredName,
                                     &ini.MiddleName, &ini.Title, &ini.Address1, &ini.Address2, &ini.City,
                                     &ini.State, &ini.Zip})
        EXPECT_EQ(*field, "");
    EXPECT_EQ(ini.BirthDate, 0);
    EXPECT_EQ(ini.InitialVisitDate, 0);
    const std::string text = ReadTextFile(work->GetPath() + "/File.INI");
    EXPECT_EQ(text.find("Smith"), std::string::npos);
    EXPECT_EQ(text.find("Examinee"), std::string::npos); // enciphered
    // The series names travel with the archive, empty ones too.
    std::vector<std::pair<std::string, platform::TDateTime>> names;
    for (const SeriesInfo& s : ReadSeriesNames(work->GetPath(), {FirstDay(), SecondDay()}))
        names.push_back({s.Name, s.Date});
    EXPECT_EQ(names, (std::vector<std::pair<std::string, platform::TDateTime>>{{"Final", FirstDay()},
                                                                                {"", SecondDay()}}));
    // The raw key 210525 shows that an empty series name is still written as a key, not dropped.
    EXPECT_NE(ReadTextFile(work->GetPath() + "/ModelSeriesInfo.ini").find("210525="), std::string::npos);

    // The original is untouched.
    TPatientINI original(patient);
    EXPECT_EQ(original.LastName, "Smith");
    EXPECT_EQ(original.PracticeName, "Smile Clinic");
}

TEST_F(PatientExportTest, IdentifyingCategoryKeepsThePatientButNotThePractice)
{
    // Category 0 keeps the identifying fields, yet the practice name is still replaced.
    Export({0});
    auto work = Extract();
    TPatientINI ini(work->GetPath());
    EXPECT_EQ(ini.FirstName, "Jane");
    EXPECT_EQ(ini.LastName, "Smith");
    EXPECT_EQ(ini.City, "Springfield");
    EXPECT_EQ(ini.BirthDate, platform::EncodeDate(1999, 12, 31));
    EXPECT_EQ(ini.PracticeName, "VLD Clinical Examinee");
}

TEST_F(PatientExportTest, PatientFileInAnotherCaseIsFoundAndAnonymised)
{
    std::filesystem::rename(patient + "/File.INI", patient + "/file.ini");
    Export({});
    const std::set<std::string> names = ListArchive(archive);
    // The archive keeps the folder's own lower-case name; no File.INI is made beside it.
    EXPECT_EQ(names.count("file.ini"), 1u);
    EXPECT_EQ(names.count("File.INI"), 0u);
    auto work = Extract();
    TPatientINI ini(work->GetPath());
    EXPECT_EQ(ini.ID, "1234");
    EXPECT_EQ(ini.LastName, "");
    EXPECT_EQ(ini.PracticeName, "VLD Clinical Examinee");
}

TEST_F(PatientExportTest, PatientWithoutSeriesStillGetsAnArchive)
{
    const std::string empty = temp.Folder("empty");
    TPatientINI ini(empty);
    ini.ID = "77";
    ini.Save();
    MeshCheckMode mode = MeshCheckSkip;
    // With no dates at all, the archive holds File.INI alone.
    ExportPatientDirectory(empty, {}, {}, archive, &mode, false, nullptr, 0.0, nullptr);
    EXPECT_EQ(ListArchive(archive), std::set<std::string>{"File.INI"});
}

TEST_F(PatientExportTest, FailuresLeaveTheExistingArchive)
{
    WriteTextFile(archive, "old archive");
    // Category 1 is refused before anything is written, with a vcl-prefixed message.
    EXPECT_EQ(ThrownText([&] { Export({1}); }),
              "vcl:PatientDirectoryImages may not be specified for export in VLD Model Conversion Utility.");
    const std::string bare = temp.Folder("bare");
    // This folder has a model but no File.INI, so its export must fail.
    WriteModel(bare + "/Upper210524000000-00.ply");
    EXPECT_EQ(ThrownText([&] { Export({}, false, nullptr, bare); }), "vcl:Unable to find File.ini for patient.");
    // Cancels at three different points, each of which must end in the same "canceled" text.
    for (int cancelAfter : {0, 2, 6}) {
        TestProgress progress(cancelAfter);
        EXPECT_EQ(ThrownText([&] { Export(AllExportCategories().Exclude(1), false, &progress); }), "canceled")
            << cancelAfter;
    }
    // After five failed exports the old archive's text is still exactly as written.
    EXPECT_EQ(ReadTextFile(archive), "old archive");
    // Nothing else is left beside it, and every work directory is gone.
    int entries = 0;
    // Only the archive may remain in out: no partial or temporary file beside it.
    for (const auto& e : std::filesystem::directory_iterator(out))
        entries += e.path().filename() != "1234.vld";
    EXPECT_EQ(entries, 0);
    // No entry starting with KOBLEX- may remain in the temp root, so every work directory was
    // removed.
    for (const auto& e : std::filesystem::directory_iterator(temp.Root()))
        EXPECT_EQ(e.path().filename().string().rfind("KOBLEX-", 0), std::string::npos) << e.path();

    // A complete export replaces it; progress ends at 1.
    TestProgress progress;
    Export({}, false, &progress);
    EXPECT_EQ(ListArchive(archive), BaseFiles);
    // The complete export must report its final progress as exactly 1.0.
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
}

// Asks to cancel once the archiver's share of the progress has begun.
class CancelWhileArchiving : public zelutil::ProgressCallback {
public:
    // Keeps the highest value seen and asks to cancel only when the second argument is set and
    // progress has passed 0.8.
    bool Report(double x, bool c) override
    {
        seen = std::max(seen, x);
        return c && x > 0.8;
    }
    // Restarts follow the same rule, so a restarted range past 0.8 is also cancelled.
    bool Restart(double x, bool c) override { return Report(x, c); }
    double seen = 0;
};

TEST_F(PatientExportTest, CancelWhileArchivingKeepsTheOldArchive)
{
    WriteTextFile(archive, "old archive");
    CancelWhileArchiving progress;
    EXPECT_EQ(ThrownText([&] { Export(AllExportCategories().Exclude(1), false, &progress); }), "canceled");
    // A seen value above 0.8 confirms that the cancel came during the archiving share, not
    // earlier.
    EXPECT_GT(progress.seen, 0.8);
    EXPECT_EQ(ReadTextFile(archive), "old archive");
    for (const auto& e : std::filesystem::directory_iterator(out))
        EXPECT_EQ(e.path().filename(), "1234.vld");
}

TEST_F(PatientExportTest, FailedMeshCheckStopsEitherExport)
{
    // Two loose triangles: an arch with two holes.
    WriteTextFile(patient + "/Lower210525000000-00.ply",
                  "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\n"
                  "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                  "0 0 0\n1 0 0\n0 1 0\n5 0 0\n6 0 0\n5 1 0\n3 0 1 2\n3 3 4 5\n");
    WriteTextFile(archive, "old archive");
    MeshCheckMode test = MeshCheckTest;
    // Runs both the plain and the web export, each with a null mode and with an explicit test
    // mode.
    for (bool web : {false, true}) {
        // No mode at all means test, in both exports.
        for (MeshCheckMode* mode : {static_cast<MeshCheckMode*>(nullptr), &test}) {
            const std::string text = ThrownText([&] {
                ExportPatientDirectory(patient, {SecondDay()}, {}, archive, mode, web, nullptr, 0.0, nullptr);
            });
            // The message must start with vcl: and name the lower model.
            EXPECT_EQ(text.rfind("vcl:", 0), 0u) << web << " " << text;
            EXPECT_NE(text.find("lower model"), std::string::npos) << web << " " << text;
        }
    }
    // None of the four failed exports touched the old archive.
    EXPECT_EQ(ReadTextFile(archive), "old archive");
}

TEST_F(PatientExportTest, TextureNameLeadingOutOfThePatientIsNotArchived)
{
    WriteTextFile(temp.Path("secret.jpg"), "secret");
    // The model names a texture one level above the patient folder, in the temp root.
    WriteModel(patient + "/Lower210525000000-00.ply", "../secret.jpg");
    Export({});
    // An unchanged BaseFiles set shows that secret.jpg was not packed.
    EXPECT_EQ(ListArchive(archive), BaseFiles);
    // The web export names the texture but does not fetch it.
    Export({}, true);
    const std::set<std::string> names = ListArchive(archive);
    EXPECT_EQ(names.count("Lower210525000000-00.js"), 1u);
    EXPECT_EQ(names.count("Lower210525000000-00.jpg"), 0u);
    EXPECT_EQ(names.count("secret.jpg"), 0u);
}

TEST_F(PatientExportTest, CategorySetHoldsNineBits)
{
    // Bits 0 and 8 give 1 + 256 = 257, that is 0x101.
    ExportCategorySet set{0, 8};
    EXPECT_TRUE(set.Contains(0));
    EXPECT_TRUE(set.Contains(8));
    EXPECT_FALSE(set.Contains(9));
    // Category 12 lies outside the nine bits, so including it leaves it absent.
    EXPECT_FALSE(set.Include(12).Contains(12));
    EXPECT_EQ(set.Bits(), 0x101);
    // All categories set all nine bits: 0x1FF = 511.
    EXPECT_EQ(AllExportCategories().Bits(), 0x1FF);
    EXPECT_STREQ(ExportCategoryNames[1], "Patient photographs and x-rays");
    EXPECT_STREQ(ExportCategoryNames[8], "Original model or impression scans");
}

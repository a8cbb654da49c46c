// Each command of the store that changes several files of a patient, killed
// after each of its file operations: the next opener finds the patient as
// before or as after, byte for byte, with nothing else in its folder.
#include <gtest/gtest.h>

#include "KillPoints.h"
#include "SeriesFixtures.h"
#include "StoreTestSupport.h"
#include "patientstore/AbandonedFiles.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "platform/DateTime.h"

namespace {

const platform::TDateTime May24 = platform::EncodeDate(2021, 5, 24);
const platform::TDateTime May25 = platform::EncodeDate(2021, 5, 25);

void Save(const std::string& dir, NewMeshMap meshes, const std::string& name, platform::TDateTime day = May24)
{
    MeshCheckMode mode = MeshCheckSkip;
    SaveNewSeries(dir, SeriesInfo(name, day), &meshes, &mode, nullptr);
}

class KilledCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.Folder("data");
        patient = root + "/000123";
        other = root + "/000456";
        // Made once: every setup writes the same bytes.
        const std::string made = temp.Folder("made");
        Save(made, ModelsWithBite(1, 3), "Trace");
        Save(made, ModelsWithBite(2, 5), "Later", May25 + 30);
        WriteTextFile(made + "/210524 plan.tpl", "plan");
        WriteTextFile(made + "/File.INI", "[SectionPatientInfo]\r\nID No.=000123\r\n");
        fixture = FolderSnapshot(made);
        for (const auto& entry : fixture)
            fixture[entry.first] = ReadTextFile(made + "/" + entry.first);
    }
    // The patient (and an empty second patient) as the fixture holds them.
    void MakePatients() const
    {
        ::mkdir(patient.c_str(), 0755);
        ::mkdir(other.c_str(), 0755);
        WriteTextFile(other + "/File.INI", "[SectionPatientInfo]\r\nID No.=000456\r\n");
        for (const auto& [name, bytes] : fixture)
            WriteTextFile(patient + "/" + name, bytes);
    }
    // What vld3d or vld does first when it opens or writes the patient.
    void Open() const { SweepAbandonedStoreFiles(patient); }

    PrivateTemp temp;
    std::string root, patient, other;
    std::map<std::string, std::string> fixture;
};

} // namespace

TEST_F(KilledCommand, SavingANewSeriesOverAnExistingOne)
{
    // Replaces the day's models (the bite goes), writes the names file.
    const auto save = [&] {
        NewMeshMap meshes = ModelsWithBite(3, 7);
        meshes.erase(WaxBt);
        Save(patient, meshes, "Replaced");
    };
    const KillPointCounts counts = ExpectWholeAfterEveryKill(root, [&] { MakePatients(); }, save, [&] { Open(); });
    EXPECT_GE(counts.points, 8);
    EXPECT_GE(counts.fresh, 1);
}

TEST_F(KilledCommand, ChangingTheSeriesDate)
{
    // Models, texture, settings, plan and the names file move to the new day.
    const auto redate = [&] { MoveSeries(patient, SeriesInfo("Trace", May25), patient, May24); };
    const KillPointCounts counts = ExpectWholeAfterEveryKill(root, [&] { MakePatients(); }, redate, [&] { Open(); });
    EXPECT_GE(counts.points, 8);
}

TEST_F(KilledCommand, MovingASeriesToAnotherPatient)
{
    // Journalled beside both patient folders: opening either one recovers.
    const auto move = [&] { MoveSeries(other, SeriesInfo("Trace", May24), patient, May24); };
    for (const std::string& opened : {patient, other}) {
        SCOPED_TRACE(opened);
        const KillPointCounts counts = ExpectWholeAfterEveryKill(root, [&] { MakePatients(); }, move,
                                                                 [&] { SweepAbandonedStoreFiles(opened); });
        EXPECT_GE(counts.points, 8);
    }
}

TEST_F(KilledCommand, MergingAnArchivedSeries)
{
    // The incoming patient, as an extracted archive outside the data path.
    const std::string source = temp.Folder("incoming");
    Save(source, ModelsWithBite(4, 9), "Incoming");
    WriteTextFile(source + "/File.INI", "[SectionPatientInfo]\r\nID No.=000999\r\nFirst Name=Ann\r\n");
    const auto merge = [&] {
        MeshCheckMode mode = MeshCheckSkip;
        MergePatientDirectory(patient, source, {May24}, &mode, nullptr);
    };
    // The practice name is enciphered anew at each save: compare what it says.
    const auto readable = [&](Snapshot& files) {
        const auto ini = files.find("000123/File.INI");
        if (ini == files.end())
            return;
        const TPatientINI record(patient);
        ini->second = record.ID + "|" + record.FirstName + "|" + record.PracticeName;
    };
    const KillPointCounts counts =
        ExpectWholeAfterEveryKill(root, [&] { MakePatients(); }, merge, [&] { Open(); }, false, readable);
    EXPECT_GE(counts.points, 8);
}

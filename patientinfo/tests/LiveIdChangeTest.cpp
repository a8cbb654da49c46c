// An ID change under way in the built vld (its folder renamed, its note in
// the data path, its record not yet saved) met by the 3D program: the change
// is live, so a series moved into that patient waits for it and lands in the
// patient's folder; it is never called cut off, which would send the person
// to start a vld that is running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "patientinfo/PatientDatabase.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientRecordChange.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const ChildVariable = "VLD_LIVE_ID_CHILD";

// Runs the child's part below in a process of its own (this test program
// again), as the 3D program, which does not keep the records: "busy" or
// "move", on the data path data.
class ThreeDProgram {
public:
    ThreeDProgram(const std::string& part, const std::string& data)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildVariable, QString::fromStdString(part));
        env.insert("VLD_LIVE_ID_DATA", QString::fromStdString(data));
        env.remove("VLD_JOURNAL_PAUSE_AT");
        env.remove("VLD_JOURNAL_PAUSE_FILE");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels); // its failures are read beside the test's
        process_.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LiveIdChangeChild.*"});
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    // True when its part held.
    bool Held()
    {
        EXPECT_TRUE(process_.waitForFinished(120000));
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

} // namespace

// The child's part.
TEST(LiveIdChangeChild, AsThe3DProgram)
{
    const char* part = std::getenv(ChildVariable);
    if (!part)
        GTEST_SKIP() << "run by LiveIdChange";
    const std::string data = std::getenv("VLD_LIVE_ID_DATA");
    if (std::string(part) == "busy") {
        // Where it may not wait, the patient is being changed, not cut off.
        try {
            LeaveRecordChangesAlone(data + "000505", false);
            ADD_FAILURE() << "the note of a live change was passed by";
        } catch (const EPatientRecordChangeCutOff& e) {
            ADD_FAILURE() << "a live change called cut off: " << e.Message();
        } catch (const EPatientFolderBusy&) {
        }
    } else {
        // Move To ID into the patient whose ID is being changed.
        const platform::TDateTime day = platform::EncodeDate(2023, 1, 1);
        EXPECT_TRUE(MoveSeries(data + "000505/", SeriesInfo("", day), data + "000777/", day));
    }
}

namespace {

void PatientFolder(const std::string& folder, const std::string& id, const std::string& models)
{
    ::mkdir(folder.c_str(), 0777);
    for (const char* kind : {"Upper", "Lower"})
        WriteWholeFile(folder + "/" + kind + models + "-00.ply", std::string(kind) + " of " + id);
    TPatientINI ini(folder + "/");
    ini.ID = id;
    ini.FirstName = "Ann";
    ini.LastName = id;
    ini.Save();
}

} // namespace

TEST(LiveIdChange, TheThreeDProgramWaitsForAnIdChangeUnderWayAndNeverCallsItCutOff)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    windowtest::PrepareApplication();
    TempFolder folder{"/tmp", "vld-live-id-"};
    const std::string database = folder.Root() + "/db/";
    ::mkdir(database.c_str(), 0777);
    {
        auto store = PatientDatabase::Open(database);
        PatientRecord r;
        store->LoadRecord(store->AppendPlaceholder(), r);
        r.Set("ID", "000405");
        r.Set("FName", "Ann");
        r.Set("LName", "Lee");
        AutoIdSettings off;
        off.Enabled = false;
        store->SavePatient(r, off);
    }
    // vld stops once its change has renamed the folder and left its note,
    // before the record is saved (the journal's seventh file operation).
    const std::string pause = folder.Root() + "/paused";
    const ScopedEnv pauseAt("VLD_JOURNAL_PAUSE_AT", "7");
    const ScopedEnv pauseFile("VLD_JOURNAL_PAUSE_FILE", pause);
    Workstation station(database);
    const std::string data = station.Home() + "/data/patients/";
    PatientFolder(data + "000405", "000405", "210524000000");
    PatientFolder(data + "000777", "000777", "230101000000"); // the series to move

    const std::string window = station.Start();
    ASSERT_FALSE(window.empty());
    xdesktop::PressKey(window, "Return"); // opens Ann Lee
    ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; }, 180000));
    ASSERT_TRUE(station.TabTo(window, "ID"));
    station.Type(window, "000505");
    ASSERT_TRUE(station.PressTaken(window, "Tab"));
    ASSERT_TRUE(onscreen::WaitUntil([&] { return platform::IsRegularFile(pause); }, 180000));
    const std::vector<std::string> names = FolderEntryNames(data);
    ASSERT_EQ(std::count(names.begin(), names.end(), ".vld-patient-move-1"), 1) << "paused elsewhere";
    ASSERT_EQ(std::count(names.begin(), names.end(), PatientFolderJournalName), 0) << "paused elsewhere";
    ASSERT_TRUE(platform::IsFolder(data + "000505"));

    // Where it may not wait, the 3D program finds the patient being changed, not cut off.
    EXPECT_TRUE(ThreeDProgram("busy", data).Held());
    // Move To ID into the patient waits until vld is done, then moves the series.
    ThreeDProgram moving("move", data);
    ASSERT_EQ(::unlink(pause.c_str()), 0);
    EXPECT_TRUE(moving.Held());

    EXPECT_EQ(ReadWholeFile(data + "000505/Upper230101000000-00.ply"), "Upper of 000777");
    EXPECT_EQ(ReadWholeFile(data + "000505/Upper210524000000-00.ply"), "Upper of 000405");
    EXPECT_FALSE(platform::IsRegularFile(data + "000777/Upper230101000000-00.ply"));
    EXPECT_EQ(TPatientINI(data + "000505/").ID, "000505");
    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(station.Boxes(), "");
    EXPECT_GT(PatientDatabase::Open(database)->FindPatientKeyByID("000505"), 0);
}

// vld in the middle of an ID change or a delete of one patient (held at its
// first file move, or once its folders moved and before its record is
// saved) holds up no other patient: the built 3D program opens
// another patient, swaps its jaws in Tools and keeps its models when Tools
// closes, and vld on another workstation writes a third patient's folder for
// "3D Models", all at once, without undoing the change under way. The change
// then ends as it would have.
#ifdef VLD3D_PROGRAM
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "WindowTestSetup.h"
#include "app3d/SamplePatient.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientFolderMoves.h"
#include "patientinfo/PatientFolders.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientRecordChange.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const ChildVariable = "VLD_LIVE_CHANGE_CHILD";
const char* const DataVariable = "VLD_LIVE_CHANGE_DATA";

// The patient information program's work on the data path, run in a
// process of its own (this test program again): its change of the patient
// LIVE1 ("id": to LIVE2; "delete"), stopped after the given file operation
// until the pause file goes; or ("3d") what its "3D Models" writes of the
// patient 000321 on another workstation.
class VldChange {
public:
    VldChange(const std::string& kind, const std::string& data, int pauseAt = 0, const std::string& pauseFile = "")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildVariable, QString::fromStdString(kind));
        env.insert(DataVariable, QString::fromStdString(data));
        env.remove("VLD_JOURNAL_PAUSE_AT");
        env.remove("VLD_JOURNAL_PAUSE_FILE");
        if (!pauseFile.empty()) {
            env.insert("VLD_JOURNAL_PAUSE_AT", QString::number(pauseAt));
            env.insert("VLD_JOURNAL_PAUSE_FILE", QString::fromStdString(pauseFile));
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LiveChangeOfOnePatientChild.*"});
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~VldChange()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    bool Ended()
    {
        EXPECT_TRUE(process_.waitForFinished(120000));
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    bool Running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

} // namespace

// The child's part: the patient information program's change, as vld runs it.
TEST(LiveChangeOfOnePatientChild, AsThePatientInformationProgram)
{
    const char* kind = std::getenv(ChildVariable);
    if (!kind)
        GTEST_SKIP() << "run by LiveChangeOfOnePatient";
    const std::string data = std::getenv(DataVariable);
    KeepPatientRecordsInThisProgram();
    if (std::string(kind) == "3d") {
        // Its own database, which knows nothing of the change under way.
        auto store = PatientDatabase::Open(data + "../../db/");
        PatientRecord record;
        record.Set("ID", "000321");
        record.Set("FName", "Bo");
        record.Set("LName", "Rowe");
        SettlePatientFolderMoves(data, *store, "000321");
        WritePatientFolder(data + "000321/", record);
        return;
    }
    PatientFolderMove move;
    move.key = 1;
    move.oldId = "LIVE1";
    if (std::string(kind) == "id") {
        move.newId = "LIVE2";
        BeginPatientIdChange(data, move);
    } else {
        move.backupName = "LIVE1";
        BeginPatientDelete(data, move);
    }
    FinishPatientFolderMove(data, move.key);
}

TEST(LiveChangeOfOnePatient, AnIdChangeOrDeleteUnderWayHoldsUpNoOtherPatient)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool";
    windowtest::PrepareApplication();
    const struct {
        const char* kind;
        int pauseAt;         // the file operation after which it stops
        bool journalHeld;    // else its folders moved, the record's step still to come
        const char* changed; // where LIVE1's folder ends
    } cases[] = {
        {"id", 3, true, "LIVE2"},
        {"id", 7, false, "LIVE2"},
        {"delete", 3, true, "Deleted Patients/LIVE1"},
        {"delete", 5, false, "Deleted Patients/LIVE1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " held after file operation " + std::to_string(c.pauseAt));
        TempFolder home{"/tmp", "vld-live-change-"};
        for (const char* folder : {"/data", "/config", "/state", "/data/patients", "/db", "/data/Calyxa 3D"})
            ::mkdir((home.Root() + folder).c_str(), 0777);
        ::mkdir((home.Root() + "/runtime").c_str(), 0700);
        const std::string data = home.Root() + "/data/patients/";
        ::mkdir((data + "Deleted Patients").c_str(), 0777);
        {
            const ScopedEnv homeVar("HOME", home.Root());
            const ScopedEnv dataHome("XDG_DATA_HOME", home.Root() + "/data");
            const ScopedEnv configHome("XDG_CONFIG_HOME", home.Root() + "/config");
            ConfigureSampleDataPath(data);
        }
        for (const char* id : {"LIVE1", "000321"}) {
            ::mkdir((data + id).c_str(), 0777);
            TPatientINI ini(data + id + "/");
            ini.ID = id;
            ini.LastName = "Lee";
            ini.Save();
        }
        MakeSamplePatient(data, "000322");
        const std::string open = data + "000322/";
        // Each series' two jaws, as they are and as Swap U/L leaves one of them.
        const auto jaws = [&] {
            std::vector<std::pair<std::string, std::string>> models;
            for (const SeriesInfo& series : GetPatientDirectorySeries(open))
                models.emplace_back(ReadWholeFile(open + FindModelFile(open, Upper, series.Date, 0, true, false)),
                                    ReadWholeFile(open + FindModelFile(open, Lower, series.Date, 0, true, false)));
            return models;
        };
        const auto before = jaws();
        ASSERT_FALSE(before.empty());

        const std::string pause = home.Root() + "/paused";
        VldChange change(c.kind, data, c.pauseAt, pause);
        ASSERT_TRUE(onscreen::WaitUntil([&] { return platform::IsRegularFile(pause) || !change.Running(); }, 60000));
        ASSERT_TRUE(platform::IsRegularFile(pause)) << "the change ended before it was held";
        ASSERT_EQ(platform::IsRegularFile(data + PatientFolderJournalName), c.journalHeld) << "held elsewhere";
        ASSERT_EQ(platform::IsRegularFile(data + PatientFolderMoveNoteName(1)), !c.journalHeld) << "held elsewhere";

        // The 3D program opens 000322, and in Tools swaps its jaws.
        const std::string boxes = home.Root() + "/vld3d-boxes.log";
        const std::string closeFile = home.Root() + "/close-vld3d";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString h = QString::fromStdString(home.Root());
        env.insert("HOME", h);
        env.insert("XDG_DATA_HOME", h + "/data");
        env.insert("XDG_CONFIG_HOME", h + "/config");
        env.insert("XDG_STATE_HOME", h + "/state");
        env.insert("XDG_RUNTIME_DIR", h + "/runtime");
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(boxes));
        env.insert("VLD_TEST_CLOSE_FILE", QString::fromStdString(closeFile));
        env.insert("VLD_TEST_CLICKS", "APPCalyxa3D.ToolButton5;Tools.SwapUL");
        env.remove("QT_QPA_PLATFORM");
        env.remove("VLD_JOURNAL_PAUSE_AT");
        env.remove("VLD_JOURNAL_PAUSE_FILE");
        QProcess vld3d;
        vld3d.setProcessEnvironment(env);
        vld3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vld3d.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(open + "DX")});
        ASSERT_TRUE(vld3d.waitForStarted(10000));
        const bool opened = onscreen::WaitUntil(
            [&] { return platform::IsRegularFile(closeFile + ".ready") || vld3d.state() == QProcess::NotRunning; },
            60000);
        ASSERT_TRUE(opened && vld3d.state() != QProcess::NotRunning)
            << "vld3d did not open the patient: " << ReadWholeFile(boxes);
        std::string tools;
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] {
                for (const std::string& window : xdesktop::WindowsOf(vld3d.processId()))
                    if (xdesktop::Title(window, "_NET_WM_NAME") == "Tools")
                        tools = window;
                return !tools.empty();
            },
            60000));
        const auto swapped = [&] {
            const auto now = jaws();
            int exchanged = 0;
            for (size_t i = 0; i < now.size() && i < before.size(); ++i)
                if (now[i] != before[i])
                    exchanged += now[i].first == before[i].second && now[i].second == before[i].first ? 1 : 100;
            return now.size() == before.size() && exchanged == 1;
        };
        EXPECT_TRUE(onscreen::WaitUntil(swapped, 180000)) << ReadWholeFile(boxes);

        // Closing Tools reloads the patient: its models stay.
        xdesktop::PressKey(tools, "alt+F4");
        EXPECT_TRUE(onscreen::WaitUntil(
            [&] {
                const std::vector<std::string> shown = xdesktop::WindowsOf(vld3d.processId());
                return std::find(shown.begin(), shown.end(), tools) == shown.end();
            },
            180000));

        // vld on another workstation writes 000321's folder for "3D Models",
        // and leaves the change under way as it is.
        EXPECT_TRUE(VldChange("3d", data).Ended());
        EXPECT_EQ(TPatientINI(data + "000321/").FirstName, "Bo");

        WriteWholeFile(closeFile, "");
        EXPECT_TRUE(vld3d.waitForFinished(180000));
        const std::vector<std::string> said = Lines(ReadWholeFile(boxes));
        ASSERT_EQ(said.size(), 1u) << ReadWholeFile(boxes);
        EXPECT_NE(said[0].find("Any previous user settings for this model may be lost after swapping."),
                  std::string::npos)
            << said[0];
        EXPECT_TRUE(swapped());

        // The change then ends as it would have.
        ASSERT_EQ(::unlink(pause.c_str()), 0);
        EXPECT_TRUE(change.Ended());
        EXPECT_EQ(TPatientINI(data + c.changed + "/").LastName, "Lee");
        EXPECT_FALSE(platform::IsFolder(data + "LIVE1"));
        EXPECT_FALSE(platform::IsRegularFile(data + PatientFolderJournalName));
        EXPECT_FALSE(platform::IsRegularFile(data + PatientFolderMoveNoteName(1)));
    }
}
#endif

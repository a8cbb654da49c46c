// Another program's change of several patient folders (a delete under way
// in vld on another workstation) holds the data path longer than the
// programs wait for it: the built vld's Delete of another patient and the
// built 3D program's Move To ID between two other patients are refused with
// words that say another change is under way there, of which folders, and
// to try again; the data path is never called a patient folder. Nothing
// moves, and once the change is done the data path is free again.
#ifdef VLD3D_PROGRAM
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "WindowTestSetup.h"
#include "Workstation.h"
#include "app3d/SamplePatient.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientFolderMoves.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientRecordChange.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileNames.h"
#include "platform/tests/CursorShown.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const HolderVariable = "VLD_DATA_PATH_HOLDER";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

} // namespace

// The holder's part, in a process of its own (this test program again): vld's
// delete of the patient GONE1 on another workstation, stopped once it holds
// the data path (VLD_JOURNAL_PAUSE_AT) until the pause file goes.
TEST(DataPathInUseHolder, AsVldDeletingAnotherPatient)
{
    const char* data = std::getenv(HolderVariable);
    if (!data)
        GTEST_SKIP() << "run by DataPathInUseProgram";
    KeepPatientRecordsInThisProgram();
    PatientFolderMove move;
    move.key = 1;
    move.oldId = "GONE1";
    move.backupName = "GONE1";
    BeginPatientDelete(data, move);
    FinishPatientFolderMove(data, move.key);
}

TEST(DataPathInUseProgram, DeleteAndMoveToIdSayAnotherChangeHoldsTheDataPathAndToTryAgain)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool";
    windowtest::PrepareApplication();
    // One workstation's home: vld and the 3D program share its settings.
    Workstation station("");
    const std::string home = station.Home();
    const std::string data = home + "/data/patients/";
    const std::string bare = home + "/data/patients";
    ::mkdir((home + "/db").c_str(), 0777);
    WriteWholeFile(home + "/data/Calyxa 3D/CX.ini",
                   "[Main]\r\nDataPath=" + data + "\r\nDataBase=" + home + "/db/\r\nAutoID=0\r\n");
    {
        const ScopedEnv homeVar("HOME", home);
        const ScopedEnv dataHome("XDG_DATA_HOME", home + "/data");
        const ScopedEnv configHome("XDG_CONFIG_HOME", home + "/config");
        ConfigureSampleDataPath(data);
    }
    {
        auto store = PatientDatabase::Open(home + "/db/");
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        store->SaveImportedPatient(0, "0003", fields);
    }
    ::mkdir((data + "0003").c_str(), 0777);
    WriteWholeFile(data + "0003/Upper210524000000-00.ply", "model of 0003");
    ::mkdir((data + "GONE1").c_str(), 0777);
    // A patient deleted before.
    ::mkdir((data + "Deleted Patients").c_str(), 0777);
    ::mkdir((data + "Deleted Patients/OLD1").c_str(), 0777);
    MakeSamplePatient(data, "000322"); // its newest series is moved to 000321
    ::mkdir((data + "000321").c_str(), 0777);
    {
        TPatientINI ini(data + "000321/");
        ini.ID = "000321";
        ini.LastName = "Rowe";
        ini.Save();
    }

    // The other workstation's delete takes the data path and stops there.
    const std::string pause = home + "/paused";
    QProcess holder;
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(HolderVariable, QString::fromStdString(data));
        env.insert("VLD_JOURNAL_PAUSE_AT", "1");
        env.insert("VLD_JOURNAL_PAUSE_FILE", QString::fromStdString(pause));
        holder.setProcessEnvironment(env);
        holder.setProcessChannelMode(QProcess::ForwardedChannels);
        holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DataPathInUseHolder.*"});
        ASSERT_TRUE(holder.waitForStarted(10000));
    }
    ASSERT_TRUE(onscreen::WaitUntil([&] { return platform::IsRegularFile(pause) || holder.state() == QProcess::NotRunning; },
                                    60000));
    ASSERT_TRUE(platform::IsRegularFile(pause)) << "the delete ended before it held the data path";
    ASSERT_TRUE(platform::IsRegularFile(data + PatientFolderJournalName)) << "held elsewhere";
    const auto before = [&] {
        std::vector<std::string> names = FolderEntryNames(data);
        for (const char* id : {"0003", "000321", "000322"})
            for (const std::string& name : FolderEntryNames(data + id))
                names.push_back(std::string(id) + "/" + name);
        return names;
    };
    const std::vector<std::string> was = before();

    const std::string inUse = "The data path \"" + bare + "\" is in use by a change of the folders \"" + bare +
                              "/GONE1\" and \"" + bare +
                              "/Deleted Patients\" that another program or workstation has under way.  Please try "
                              "again in a moment.";

    // vld deletes Ann Lee (0003), the patient its list starts on. While it
    // waits, the pointer on its window shows the busy cursor (the theme's is
    // drawn in turns, each picture without a name): other than the arrow it
    // shows there once the wait is over.
    std::vector<cursorshown::Cursor> waiting;
    {
        const ScopedEnv clicks("VLD_TEST_CLICKS", "AppCX.DelPatient");
        const std::string window = station.Start();
        ASSERT_FALSE(window.empty());
        const QRect area = xdesktop::Geometry(window);
        xdesktop::Output("xdotool", {"mousemove", QString::number(area.center().x()), QString::number(area.center().y())});
        onscreen::WaitUntil(
            [&] {
                waiting.push_back(cursorshown::Now());
                return station.Boxes().find("\tError\t") != std::string::npos;
            },
            180000);
        const cursorshown::Cursor after = cursorshown::Now();
        std::string seen;
        for (const cursorshown::Cursor& c : waiting)
            seen += c.Said() + "\n";
        EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(),
                                [&](const cursorshown::Cursor& c) { return c.Busy(&after); }))
            << "while vld waited for the data path, its window showed:\n" << seen << "and after it: " << after.Said();
    }
    // The 3D program moves 000322's newest series to 000321 (Move To ID in Tools).
    const std::string boxes3d = home + "/vld3d-boxes.log";
    const std::string closeFile = home + "/close-vld3d";
    QProcess vld3d;
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString h = QString::fromStdString(home);
        env.insert("HOME", h);
        env.insert("XDG_DATA_HOME", h + "/data");
        env.insert("XDG_CONFIG_HOME", h + "/config");
        env.insert("XDG_STATE_HOME", h + "/state");
        env.insert("XDG_RUNTIME_DIR", h + "/runtime");
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(boxes3d));
        env.insert("VLD_TEST_CLOSE_FILE", QString::fromStdString(closeFile));
        env.insert("VLD_TEST_CLICKS", "APPCalyxa3D.ToolButton5;Tools.MoveTo");
        env.remove("QT_QPA_PLATFORM");
        vld3d.setProcessEnvironment(env);
        vld3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vld3d.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(data + "000322/DX")});
        ASSERT_TRUE(vld3d.waitForStarted(10000));
    }
    std::string dialog;
    ASSERT_TRUE(onscreen::WaitUntil(
        [&] {
            for (const std::string& window : xdesktop::WindowsOf(vld3d.processId()))
                if (xdesktop::Title(window, "_NET_WM_NAME") == "Move Series")
                    dialog = window;
            return !dialog.empty() && xdesktop::Activate(dialog);
        },
        180000))
        << "awaited vld3d's \"Move Series\" as the active window; its windows:\n"
        << xdesktop::WindowsSaid(vld3d.processId()) << "boxes:\n" << ReadWholeFile(boxes3d);
    // The person picks the first patient of the list (000321) and presses Move.
    PressKeys(dialog, {"Down", "Return"});

    // Each waits about a minute for the change, then says why it did nothing.
    const std::string error = "\tError\tOK\t";
    const auto saidBy = [&](const std::function<std::string()>& log) {
        return onscreen::WaitUntil([&] { return log().find(error) != std::string::npos; }, 180000);
    };
    ASSERT_TRUE(saidBy([&] { return station.Boxes(); })) << station.Boxes();
    ASSERT_TRUE(saidBy([&] { return ReadWholeFile(boxes3d); })) << ReadWholeFile(boxes3d);
    EXPECT_EQ(Lines(station.Boxes()),
              (std::vector<std::string>{"VLD Model Conversion Utility\tWarning\tYesNo\tAre you sure you want to delete "
                                        "patient #0003?",
                                        "VLD Model Conversion Utility" + error + inUse}));
    const std::vector<std::string> said3d = Lines(ReadWholeFile(boxes3d));
    ASSERT_EQ(said3d.size(), 1u) << ReadWholeFile(boxes3d);
    EXPECT_EQ(said3d[0].substr(said3d[0].find(error)), error + inUse);
    EXPECT_EQ(before(), was) << "something moved";
    EXPECT_GT(PatientDatabase::Open(home + "/db/")->FindPatientKeyByID("0003"), 0);

    // The other workstation's delete ends; the data path is free again.
    ASSERT_EQ(::unlink(pause.c_str()), 0);
    EXPECT_TRUE(holder.waitForFinished(120000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_TRUE(platform::IsFolder(data + "Deleted Patients/GONE1"));
    WriteWholeFile(closeFile, "");
    EXPECT_TRUE(vld3d.waitForFinished(180000));
    EXPECT_EQ(station.Stop(), 0);
}
#endif

// A patient that the built 3D program has open, as the person meets it: vld
// neither deletes it nor changes its ID (a box says why), a 3D program that
// was killed holds nothing, and a 3D program whose patient folder went
// elsewhere says so when it is next activated and writes nothing more.
#ifdef VLD3D_PROGRAM
#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <chrono>
#include <csignal>
#include <thread>

#include "PatientWindowFixture.h"
#include "app3d/SamplePatient.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/tests/XDesktop.h"

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class PatientIn3DProgramTest : public PatientWindowTest {
protected:
    void SetUp() override
    {
        PatientWindowTest::SetUp();
        if (!xdesktop::Available() || QStandardPaths::findExecutable("xmessage").isEmpty())
            GTEST_SKIP() << "needs an X display with xdotool and xmessage";
    }
    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
        PatientWindowTest::TearDown();
    }
    // A patient with a record and a folder whose "File.INI" names it (no series yet).
    long long Patient(const std::string& id)
    {
        const long long key = AddPatient(id, "Ann", "Lee");
        ::mkdir((dataPath_ + id).c_str(), 0777);
        TPatientINI ini(dataPath_ + id + "/");
        ini.ID = id;
        ini.FirstName = "Ann";
        ini.LastName = "Lee";
        ini.Save();
        return key;
    }
    // Starts the 3D program on the patient's folder, as "3D Models" does, and
    // waits until its window shows the patient. clicks: its dialogs' buttons
    // (VLD_TEST_CLICKS). elsewhere: it runs as on another workstation on the
    // same data path, where vld here cannot see that it holds the patient.
    void Start3D(const std::string& id, const QString& clicks, bool elsewhere = false)
    {
        ::unlink(CloseFile().c_str());
        ::unlink((CloseFile() + ".ready").c_str());
        ::unlink(ClickLog().c_str());
        ::unlink(BoxLog().c_str());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(BoxLog()));
        env.insert("VLD_TEST_CLOSE_FILE", QString::fromStdString(CloseFile()));
        env.insert("VLD_TEST_CLICKS", clicks);
        env.insert("VLD_TEST_CLICK_LOG", QString::fromStdString(ClickLog()));
        if (elsewhere) {
            const std::string runtime = home_.Root() + "/runtime-elsewhere";
            ::mkdir(runtime.c_str(), 0700);
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        }
        env.remove("QT_QPA_PLATFORM");
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(dataPath_ + id + "/DX")});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // The 3D program starts its views first: minutes on a busy machine.
        ASSERT_TRUE(WaitFor([&] { return platform::IsRegularFile(CloseFile() + ".ready"); }, 180000))
            << ReadWholeFile(BoxLog());
    }
    void Open3D(const std::string& id)
    {
        // A patient without series is offered the new-patient dialog first.
        ASSERT_NO_FATAL_FAILURE(Start3D(id, "NewPatientActionDialog.CancelButton"));
        ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(ClickLog()).find("CancelButton") != std::string::npos; }));
    }
    // The 3D program's shown window whose title begins with title.
    std::string Window3D(const std::string& title)
    {
        std::string found;
        WaitFor([&] {
            for (const std::string& window : xdesktop::WindowsOf(program_.processId()))
                if (xdesktop::Title(window, "_NET_WM_NAME").rfind(title, 0) == 0)
                    found = window;
            return !found.empty();
        });
        return found;
    }
    // Activates the 3D program's window anew, as a person does who comes back
    // to it from another program's window.
    void Reactivate3D()
    {
        std::vector<std::string> windows;
        ASSERT_TRUE(WaitFor([&] { return !(windows = xdesktop::WindowsOf(program_.processId())).empty(); }));
        QProcess other;
        other.start("xmessage", {"another program"});
        ASSERT_TRUE(other.waitForStarted(10000));
        std::vector<std::string> otherWindows;
        ASSERT_TRUE(WaitFor([&] { return !(otherWindows = xdesktop::WindowsOfClass("Xmessage")).empty(); }));
        xdesktop::Output("xdotool", {"windowactivate", "--sync", QString::fromStdString(otherWindows.front())});
        // Qt takes a focus change only once it has lasted a moment (a quick out and in is no change).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Back with a click on an empty spot of its window (below the left panel's buttons).
        xdesktop::Output("xdotool", {"windowactivate", "--sync", QString::fromStdString(windows.front())});
        const QString window = QString::fromStdString(windows.front());
        xdesktop::Output("xdotool", {"mousemove", "--window", window, "100", "700", "click", "1"});
        other.kill();
        other.waitForFinished(10000);
    }
    void Close3D()
    {
        WriteWholeFile(CloseFile(), "");
        EXPECT_TRUE(program_.waitForFinished(120000));
    }
    // Selects the patient in the list and clicks Delete, answering Yes.
    void Delete(TAppCX& w, const std::string& id)
    {
        w.RefreshPatientLookup(nullptr);
        w.PageControl1->setCurrentWidget(w.TabLookup);
        for (int r = 0; r < w.ListModel()->rowCount(); ++r)
            if (w.ListModel()->Value(r, "ID").AsString() == id)
                w.SetCurrentListRow(r);
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;
        QTest::mouseClick(w.DelPatient, Qt::LeftButton);
        boxes_.presenter->answer = platform::MessageBoxResult::OK;
    }
    std::string RecordId(long long key)
    {
        PatientRecord r;
        return Window().Store()->LoadRecord(key, r) ? r.Text("ID") : std::string("(none)");
    }
    std::vector<std::string> BoxLines() const
    {
        std::vector<std::string> lines;
        const std::string log = ReadWholeFile(BoxLog());
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(log.substr(at, end - at));
        return lines;
    }
    std::string BoxLog() const { return home_.Root() + "/vld3d-boxes.log"; }
    std::string CloseFile() const { return home_.Root() + "/close-vld3d"; }
    std::string ClickLog() const { return home_.Root() + "/vld3d-clicks.log"; }

    QProcess program_;
};

} // namespace

TEST_F(PatientIn3DProgramTest, VldNeitherDeletesNorRenamesAPatientThe3DProgramHasOpen)
{
    TAppCX& w = ShownWindow();
    const long long key = Patient("0003");
    ASSERT_NO_FATAL_FAILURE(Open3D("0003"));
    const std::string ini = ReadWholeFile(dataPath_ + "0003/File.INI");

    Delete(w, "0003");
    w.OpenPatientRecord(&key);
    w.PageControl1->setCurrentWidget(w.TabInfo);
    TypeInto(w.ID, "0004");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Are you sure you want to delete patient #0003?",
                           "The patient 0003 is open in the 3D program.  The patient was not deleted.  Please close "
                           "the patient in the 3D program and try again.",
                           "The patient 0003 is open in the 3D program.  The patient ID was not changed.  Please "
                           "close the patient in the 3D program and try again."}));
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0003"});
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0003/File.INI"), ini);
    EXPECT_EQ(RecordId(key), "0003");
    EXPECT_EQ(Text(w.ID), "0003");

    // Closed there, the ID change goes through.
    Close3D();
    boxes_.presenter->boxes.clear();
    TypeInto(w.ID, "0004");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"0004"});
    EXPECT_EQ(RecordId(key), "0004");
    EXPECT_EQ(TPatientINI(dataPath_ + "0004/").ID, "0004");
}

TEST_F(PatientIn3DProgramTest, AKilled3DProgramHoldsNothing)
{
    TAppCX& w = ShownWindow();
    const long long key = Patient("0005");
    ASSERT_NO_FATAL_FAILURE(Open3D("0005"));
    ::kill(static_cast<pid_t>(program_.processId()), SIGKILL);
    ASSERT_TRUE(program_.waitForFinished(10000));

    Delete(w, "0005");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Are you sure you want to delete patient #0005?"});
    EXPECT_EQ(RecordId(key), "(none)");
    EXPECT_EQ(TPatientINI(dataPath_ + "Deleted Patients/0005/").ID, "0005");
}

TEST_F(PatientIn3DProgramTest, The3DProgramSaysSoWhenItsPatientFolderIsGoneAndWritesNothingMore)
{
    Window();
    Patient("0003");
    ASSERT_NO_FATAL_FAILURE(Open3D("0003"));
    // Deleted on another workstation: the folder is moved to "Deleted Patients" there.
    ::mkdir((dataPath_ + "Deleted Patients").c_str(), 0777);
    ASSERT_EQ(std::rename((dataPath_ + "0003").c_str(), (dataPath_ + "Deleted Patients/0003").c_str()), 0);
    const std::vector<std::string> moved = FolderEntryNames(dataPath_ + "Deleted Patients/0003");
    const std::string ini = ReadWholeFile(dataPath_ + "Deleted Patients/0003/File.INI");

    const std::string said = "The patient folder " + dataPath_ +
                             "0003/ no longer exists.  The patient was deleted or its ID was changed in the patient "
                             "information program.  The models are closed; nothing more is saved for this patient.";
    // The window manager's focus change can reach the program late: come back until it has.
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
        Reactivate3D();
        seen = WaitFor([&] { return ReadWholeFile(BoxLog()).find(said) != std::string::npos; }, 3000);
    }
    ASSERT_TRUE(seen) << ReadWholeFile(BoxLog());
    Reactivate3D(); // said once
    Close3D();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = ReadWholeFile(BoxLog()).find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(ReadWholeFile(BoxLog()).substr(at, end - at));
    ASSERT_EQ(lines.size(), 1u) << ReadWholeFile(BoxLog());
    EXPECT_NE(lines[0].find(said), std::string::npos);
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"Deleted Patients"}) << "the folder was made anew";
    EXPECT_EQ(FolderEntryNames(dataPath_ + "Deleted Patients/0003"), moved);
    EXPECT_EQ(ReadWholeFile(dataPath_ + "Deleted Patients/0003/File.INI"), ini);
}

// The patient information program on another workstation deletes the patient
// or changes its ID while the 3D program here has it open with Tools open:
// the command met next (here the Save of "Change Series Information") or
// closing Tools says that the folder went, the models are closed, and
// nothing is written or made anew.
TEST_F(PatientIn3DProgramTest, ToolsOnAPatientThatWentElsewhereSaysSoClosesTheModelsAndWritesNothing)
{
    TAppCX& w = ShownWindow();
    const struct {
        const char* name;
        std::string id;
        bool deleted; // else its ID is changed to "0099"
        bool save;    // the dialog's Save, else Tools closed
    } cases[] = {{"deleted, then Save", "0003", true, true}, {"ID changed, then Tools closed", "0005", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long key = AddPatient(c.id, "Ann", "Lee");
        MakeSamplePatient(dataPath_, c.id);
        const std::string go = home_.Root() + "/go";
        ::unlink(go.c_str());
        // Tools opened, and in the save case its Change Series Information,
        // whose Save waits for the file go.
        const std::string clicks =
            c.save ? "APPCalyxa3D.ToolButton5;Tools.ChangeSeriesDate;ChangeSeries.OKButton@" + go
                   : "APPCalyxa3D.ToolButton5";
        ASSERT_NO_FATAL_FAILURE(Start3D(c.id, QString::fromStdString(clicks), true));
        const std::string main = Window3D("Sample Patient (" + c.id + ")");
        const std::string tools = Window3D("Tools");
        ASSERT_FALSE(tools.empty());
        if (c.save)
            ASSERT_FALSE(Window3D("Rename ").empty());

        if (c.deleted) {
            Delete(w, c.id);
            EXPECT_EQ(RecordId(key), "(none)");
        } else {
            w.OpenPatientRecord(&key);
            w.PageControl1->setCurrentWidget(w.TabInfo);
            TypeInto(w.ID, "0099");
            EXPECT_EQ(RecordId(key), "0099");
        }
        const auto taken = FolderEntryNames(dataPath_);
        const std::string moved = c.deleted ? dataPath_ + "Deleted Patients/" + c.id : dataPath_ + "0099";
        const std::string ini = ReadWholeFile(moved + "/File.INI");
        const std::vector<std::string> files = FolderEntryNames(moved);

        if (c.save)
            WriteWholeFile(go, "");
        else
            xdesktop::PressKey(tools, "alt+F4");
        const std::string said = "The patient folder " + dataPath_ + c.id +
                                 "/ no longer exists.  The patient was deleted or its ID was changed in the patient "
                                 "information program.  The models are closed; nothing more is saved for this "
                                 "patient.";
        // Closing the models of seven views comes first: minutes on a busy machine.
        ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(BoxLog()).find(said) != std::string::npos; }, 180000))
            << "its box log:\n" << ReadWholeFile(BoxLog()) << "its windows:\n" << xdesktop::WindowsSaid(program_.processId());
        // The models are closed: the caption names no patient.
        EXPECT_TRUE(WaitFor([&] { return xdesktop::Title(main, "_NET_WM_NAME") == "VLD Model Conversion Utility"; }))
            << xdesktop::Title(main, "_NET_WM_NAME");
        if (c.save)
            xdesktop::PressKey(tools, "alt+F4");
        Close3D();
        ASSERT_EQ(BoxLines().size(), 1u) << ReadWholeFile(BoxLog());
        EXPECT_NE(BoxLines()[0].find(said), std::string::npos);
        EXPECT_EQ(FolderEntryNames(dataPath_), taken) << "a folder was made anew";
        EXPECT_EQ(FolderEntryNames(moved), files);
        EXPECT_EQ(ReadWholeFile(moved + "/File.INI"), ini);
    }
}
#endif

// The built programs' exports as a person works them on the desktop: vld's
// Export and vld3d's Tools, "Export Series...", through the real save dialog
// with keys typed into it. A ".vld" of the chosen name is replaced only when
// the person says Yes to the question, whose default is No; a patient
// without series is exported with words that say what the archive lacks.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "WindowTestSetup.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/ExportTask.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/ExportFixtures.h"
#include "platform/WorkDirectories.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/XDesktop.h"

namespace {

const char* const Earlier = "the earlier archive, which nothing may replace unasked\n";

// One way to the export: the program, how it is started on the patient, and
// the clicks that bring up its save dialog (general/TestHooks.h).
struct ExportPath {
    const char* name;
    bool vld3d;
    const char* clicks;
};

class ArchiveExportProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication(); // the waits pump its events
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool";
        data_ = home_.Root() + "/data/patients/";
        ::mkdir(data_.c_str(), 0777);
        ::mkdir((home_.Root() + "/data/Calyxa 3D").c_str(), 0777);
        WriteWholeFile(home_.Root() + "/data/Calyxa 3D/CX.ini",
                       "[Main]\r\nDataPath=" + data_ + "\r\nDataBase=" + home_.Root() + "/db/\r\nAutoID=0\r\n");
        archive_ = data_ + "000123.vld";
    }
    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
    }

    // The patient 000123 with its record; its folder with two series, or
    // with its "File.INI" alone.
    void MakePatient(bool series)
    {
        platform::RemoveDirectoryTree(home_.Root() + "/db");
        platform::RemoveDirectoryTree(data_ + "000123");
        ::mkdir((home_.Root() + "/db").c_str(), 0777);
        auto store = PatientDatabase::Open(home_.Root() + "/db/");
        PatientRecord r;
        store->LoadRecord(store->AppendPlaceholder(), r);
        r.Set("ID", "000123");
        r.Set("FName", "Jane");
        r.Set("LName", "Smith");
        AutoIdSettings off;
        off.Enabled = false;
        store->SavePatient(r, off);
        const std::string folder = data_ + "000123";
        ::mkdir(folder.c_str(), 0777);
        if (series)
            exportfixture::MakePatient(folder);
        TPatientINI ini(folder);
        ini.ID = "000123";
        ini.Save();
    }

    // Starts the program of path on the patient; its boxes are logged (and
    // answered with their default button) or, with shown, put on the screen.
    void Launch(const ExportPath& path, bool shown)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (shown)
            env.remove("VLD_MESSAGEBOX_LOG");
        else
            env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(Log()));
        env.insert("VLD_TEST_CLICKS", path.clicks);
        env.remove("QT_QPA_PLATFORM");
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.setStandardOutputFile(QProcess::nullDevice());
        if (path.vld3d)
            program_.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(data_ + "000123/DX")});
        else
            program_.start(VLD_PROGRAM, {"0"});
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    std::string Log() const { return home_.Root() + "/boxes.log"; }
    std::string Boxes() const { return ReadWholeFile(Log()); }

    // The program's shown window of this title; "" when none came within
    // five minutes (a start on a busy machine, the 3D program's models
    // loaded first).
    std::string WindowTitled(const std::string& title)
    {
        std::string found;
        onscreen::WaitUntil([&] { return !(found = xdesktop::WindowTitled(program_.processId(), title)).empty(); },
                            300000);
        return found;
    }

    // A window of the program that is none of known and no progress window:
    // the export's comes before its last box (in vld under the same title)
    // and closes by itself, and on a busy machine it is still shown, or
    // going, when the archive is already written. "" when none came within
    // three minutes.
    std::string NewWindow(const std::vector<std::string>& known)
    {
        std::string found;
        onscreen::WaitUntil(
            [&] {
                for (const std::string& w : xdesktop::WindowsOf(program_.processId()))
                    if (std::find(known.begin(), known.end(), w) == known.end() &&
                        xdesktop::Title(w, "WM_WINDOW_ROLE") != "ProgressForm" && Shown(w))
                        found = w;
                return !found.empty();
            },
            180000);
        return found;
    }

    bool Shown(const std::string& window) const
    {
        const auto windows = xdesktop::WindowsOf(program_.processId());
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    // True once the window is no longer shown; after three minutes, false
    // with the windows the program shows.
    ::testing::AssertionResult Gone(const std::string& window)
    {
        const std::string title = xdesktop::Title(window, "_NET_WM_NAME");
        if (onscreen::WaitUntil([&] { return !Shown(window); }, 180000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window " << window << " \"" << title
                                             << "\" still shown after three minutes; the program's windows:\n"
                                             << xdesktop::WindowsSaid(program_.processId());
    }

    // Presses a key in the window once the window manager has made it the
    // active one, as a person does who sees where the focus is.
    void Press(const std::string& window, const char* key)
    {
        EXPECT_TRUE(onscreen::WaitUntil([&] { return xdesktop::Activate(window); }, 180000))
            << "window " << window << " did not become the active one; the program's windows:\n"
            << xdesktop::WindowsSaid(program_.processId());
        xdesktop::PressKey(window, key);
    }

    void Stop()
    {
        ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
        EXPECT_TRUE(program_.waitForFinished(120000));
    }

    TestHome home_{TestHome::Folders::Settings};
    std::string data_;
    std::string archive_;
    QProcess program_;
};

const ExportPath Paths[] = {
    {"vld, Export", false, "AppCX.TBExport"},
#ifdef VLD3D_PROGRAM
    {"vld3d, Tools, Export Series...", true, "APPCalyxa3D.ToolButton5;Tools.ExportButton"},
#endif
};

bool IsSevenZip(const std::string& bytes) { return bytes.rfind(std::string("7z\xBC\xAF\x27\x1C", 6), 0) == 0; }

} // namespace

// The save dialog opens in the data path on "000123.vld", where an earlier
// archive lies. Return there asks (its words in the box log), and the
// default answer No keeps the dialog open and the earlier archive byte for
// byte; Escape then ends the export without a word.
TEST_F(ArchiveExportProgramTest, AnExistingArchiveIsAskedAboutAndNoKeepsIt)
{
    for (const ExportPath& path : Paths) {
        SCOPED_TRACE(path.name);
        MakePatient(true);
        WriteWholeFile(archive_, Earlier);
        ::unlink(Log().c_str());
        ASSERT_NO_FATAL_FAILURE(Launch(path, false));
        const std::string dialog = WindowTitled("Export Models");
        ASSERT_FALSE(dialog.empty()) << "no save dialog; boxes:\n" << Boxes();
        Press(dialog, "Return");
        const std::string question = "\tWarning\tYesNo\tThe file \"" + archive_ +
                                     "\" already exists.  Do you want to replace it?\n";
        ASSERT_TRUE(onscreen::WaitUntil([&] { return Boxes().find(question) != std::string::npos; }, 300000))
            << "awaited the question; boxes:\n" << Boxes();
        EXPECT_TRUE(Shown(dialog)) << "No closed the save dialog";
        Press(dialog, "Escape");
        EXPECT_TRUE(Gone(dialog));
        Stop();
        EXPECT_EQ(ReadWholeFile(archive_), Earlier);
        const std::string boxes = Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
        EXPECT_EQ(boxes.find("The export is complete."), std::string::npos) << boxes;
    }
}

// The same with the boxes on the screen, answered with keys as a person
// does: Return takes the question's default, No (the dialog stays, the
// archive stays); "y" says Yes, and the export replaces the archive and
// says it is complete.
TEST_F(ArchiveExportProgramTest, OnTheScreenReturnKeepsTheArchiveAndYesReplacesIt)
{
    for (const ExportPath& path : Paths) {
        SCOPED_TRACE(path.name);
        MakePatient(true);
        WriteWholeFile(archive_, Earlier);
        ASSERT_NO_FATAL_FAILURE(Launch(path, true));
        const std::string dialog = WindowTitled("Export Models");
        ASSERT_FALSE(dialog.empty()) << "no save dialog";
        std::vector<std::string> known = xdesktop::WindowsOf(program_.processId());

        Press(dialog, "Return");
        std::string box = NewWindow(known);
        ASSERT_FALSE(box.empty()) << "awaited the question";
        Press(box, "Return");
        ASSERT_TRUE(Gone(box)) << "the question stayed";
        EXPECT_TRUE(Shown(dialog)) << "the default answer closed the save dialog";
        EXPECT_EQ(ReadWholeFile(archive_), Earlier) << "the default answer replaced the archive";

        Press(dialog, "Return");
        box = NewWindow(known);
        ASSERT_FALSE(box.empty()) << "awaited the question again";
        Press(box, "y");
        ASSERT_TRUE(Gone(box));
        ASSERT_TRUE(onscreen::WaitUntil([&] { return IsSevenZip(ReadWholeFile(archive_)); }, 300000))
            << "Yes did not replace the archive";
        EXPECT_TRUE(Gone(dialog));
        known.erase(std::remove(known.begin(), known.end(), dialog), known.end());
        const std::string complete = NewWindow(known);
        ASSERT_FALSE(complete.empty()) << "awaited \"The export is complete.\"";
        Press(complete, "Return");
        EXPECT_TRUE(Gone(complete));
        Stop();
        EXPECT_TRUE(exportfixture::ListArchive(archive_).count("File.INI")) << "the new archive holds no File.INI";
    }
}

// A patient without series: the archive holds the patient's information
// alone, which every import refuses; the export says so instead of calling
// itself complete.
TEST_F(ArchiveExportProgramTest, APatientWithoutSeriesIsExportedWithWordsThatSaySo)
{
    MakePatient(false);
    ASSERT_NO_FATAL_FAILURE(Launch(Paths[0], false));
    const std::string dialog = WindowTitled("Export Models");
    ASSERT_FALSE(dialog.empty()) << "no save dialog; boxes:\n" << Boxes();
    Press(dialog, "Return");
    const std::string said = "VLD Model Conversion Utility\tWarning\tOK\tThe patient 000123 has no 3D model series, "
                             "so the archive \"" + archive_ +
                             "\" holds only the patient's information, and no import takes it.  Import the "
                             "patient's models first, then export again.\n";
    // The archive is packed first: minutes on a busy machine.
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !Boxes().empty(); }, 300000)) << "awaited the export's words";
    Stop();
    EXPECT_EQ(Boxes(), said);
    EXPECT_TRUE(exportfixture::ListArchive(archive_).count("File.INI"));
}

// The built programs' archive imports as a person works them on the desktop:
// `vld -Import`, vld's Import and vld3d's Tools, "Import Series...", the last
// two through the real open dialog with the archive's path typed into it.
// The patient calls its series of 24 May "Before lab", the archive calls it
// "Final": the question before the series is replaced names the patient's
// series that Yes replaces, and the name it will have. The series of 25 May,
// unnamed in both, is asked about in the words the question always had.
// Yes (the default) brings the archive's series in under the archive's names.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "WindowTestSetup.h"
#include "patientinfo/PatientDatabase.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/tests/ExportFixtures.h"
#include "platform/WorkDirectories.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/TypedKeys.h"
#include "platform/tests/XDesktop.h"

namespace {

// One way to the archive import: the program, how it is started, the clicks
// that answer its dialogs (general/TestHooks.h), and whether the archive's
// path is typed into the import's open dialog.
struct ImportPath {
    const char* name;
    bool vld3d;
    const char* clicks;
    bool typed;
};

const char* const Answers = "ImportSeriesDialog.ImportButton;ImportErrorDialog.CloseButton";

class ArchiveReplaceQuestionProgramTest : public ::testing::Test {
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
        archive_ = home_.Root() + "/lab/000123.vld";
        ::mkdir((home_.Root() + "/lab").c_str(), 0777);
    }
    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
    }

    std::string Folder() const { return data_ + "000123"; }

    // The patient 000123 with its record and its two series, the first
    // called "Before lab"; and its archive as the lab sends it back, the
    // first series called "Final".
    void MakePatientAndArchive()
    {
        platform::RemoveDirectoryTree(home_.Root() + "/db");
        platform::RemoveDirectoryTree(Folder());
        platform::RemoveDirectoryTree(home_.Root() + "/lab/source");
        ::unlink(archive_.c_str());
        const std::string source = home_.Root() + "/lab/source";
        for (const std::string& folder : {source, Folder()}) {
            ::mkdir(folder.c_str(), 0777);
            exportfixture::MakePatient(folder);
            TPatientINI ini(folder);
            ini.ID = "000123";
            ini.Save();
        }
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(source, {exportfixture::FirstDay(), exportfixture::SecondDay()}, ExportCategorySet(),
                               archive_, &skip, false, nullptr, 0.0, nullptr);
        WriteSeriesNames(Folder(), {SeriesInfo("Before lab", exportfixture::FirstDay()),
                                    SeriesInfo("", exportfixture::SecondDay())});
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
    }

    // Starts the program of path; its boxes are logged and answered with
    // their default button.
    void Launch(const ImportPath& path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VLD_MESSAGEBOX_LOG", QString::fromStdString(Log()));
        env.insert("VLD_TEST_CLICKS", path.clicks);
        env.insert("VLD_TEST_CLICK_LOG", QString::fromStdString(ClickLog()));
        env.insert("VLD_TEST_KEY_LOG", QString::fromStdString(KeyLog()));
        env.remove("QT_QPA_PLATFORM");
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.setStandardOutputFile(QProcess::nullDevice());
        if (path.vld3d)
            program_.start(VLD3D_PROGRAM, {"-DX", QString::fromStdString(Folder() + "/DX")});
        else if (path.typed)
            program_.start(VLD_PROGRAM, {"0"});
        else
            program_.start(VLD_PROGRAM, {"-Import", QString::fromStdString(archive_)});
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    std::string Log() const { return home_.Root() + "/boxes.log"; }
    std::string ClickLog() const { return home_.Root() + "/clicks.log"; }
    std::string KeyLog() const { return home_.Root() + "/keys.log"; }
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

} // namespace

TEST_F(ArchiveReplaceQuestionProgramTest, TheQuestionNamesThePatientsSeriesAndTheNameItWillHave)
{
    const std::string vldClicks = std::string("AppCX.TBImport;") + Answers;
    const std::string toolsClicks = std::string("APPCalyxa3D.ToolButton5;Tools.ImportButton;") + Answers;
    const ImportPath paths[] = {
        {"vld -Import", false, Answers, false},
        {"vld, Import", false, vldClicks.c_str(), true},
#ifdef VLD3D_PROGRAM
        {"vld3d, Tools, Import Series...", true, toolsClicks.c_str(), true},
#endif
    };
    const std::string renamed = "\tWarning\tYesNo\tThe series Before lab (5/24/2021) already exists.\\r\\nDo you "
                                "want to replace it with the series Final of the archive?\n";
    const std::string unnamed = "\tWarning\tYesNo\tThe series 5/25/2021 already exists.\\r\\nDo you want to "
                                "replace it?\n";
    for (const ImportPath& path : paths) {
        SCOPED_TRACE(path.name);
        ASSERT_NO_FATAL_FAILURE(MakePatientAndArchive());
        ::unlink(Log().c_str());
        ::unlink(ClickLog().c_str());
        ASSERT_NO_FATAL_FAILURE(Launch(path));
        if (path.typed) {
            const std::string dialog = WindowTitled("Import 3D Models");
            ASSERT_FALSE(dialog.empty()) << "no open dialog; boxes:\n" << Boxes();
            ASSERT_TRUE(onscreen::WaitUntil([&] { return xdesktop::Activate(dialog); }, 180000));
            ASSERT_TRUE(typedkeys::TypeText(dialog, archive_, KeyLog()));
            xdesktop::PressKey(dialog, "Return");
        }
        // The archive is unpacked and its models tested: minutes on a busy machine.
        ASSERT_TRUE(onscreen::WaitUntil(
            [&] { return ReadWholeFile(ClickLog()).find("ImportErrorDialog.CloseButton") != std::string::npos; },
            300000))
            << "the import never reported; clicks:\n" << ReadWholeFile(ClickLog()) << "boxes:\n" << Boxes();
        Stop();
        const std::string asked = Boxes();
        const size_t first = asked.find(renamed);
        ASSERT_NE(first, std::string::npos) << asked;
        EXPECT_NE(asked.find(unnamed, first), std::string::npos) << asked;
        std::vector<std::pair<std::string, platform::TDateTime>> series;
        for (const SeriesInfo& s : GetPatientDirectorySeries(Folder()))
            series.emplace_back(s.Name, s.Date);
        EXPECT_EQ(series, (std::vector<std::pair<std::string, platform::TDateTime>>{
                              {"Final", exportfixture::FirstDay()}, {"", exportfixture::SecondDay()}}));
    }
}

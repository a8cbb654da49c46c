// The built vld3d run as a user runs it: a private home and temporary
// folder, message boxes logged and answered with their default button, the
// program's own dialogs driven through its test hooks.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "App3dTestSupport.h"
#include "KillPoints.h"
#include "ModelNaming.h"
#include "PatientFolderJournal.h"
#include "app3d/ToolsModelFiles.h"
#include "Archiver.h"
#include "Options.h"
#include "SeriesInfo.h"
#include "StoreTestSupport.h"
#include "SamplePatient.h"
#include "Vld3dProcess.h"
#include "Vld3dStartup.h"
#include "general/Cx3dtavrimo.h"
#include "platform/LocalWindow.h"
#include "platform/ProcessRunner.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/VclExceptions.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SmallDisk.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/XDesktop.h"

namespace fs = std::filesystem;

namespace {

const char* const Caption = "VLD Model Conversion Utility";

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The running processes (not this one) whose environment sets HOME to home.
std::vector<pid_t> ProcessesWithHome(const std::string& home)
{
    std::vector<pid_t> found;
    const std::string wanted = "HOME=" + home;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');) {
            if (variable == wanted) {
                found.push_back(std::stoi(name));
                break;
            }
        }
    }
    return found;
}

std::string Box(const char* icon, const std::string& text)
{
    return std::string(Caption) + "\t" + icon + "\tOK\t" + text;
}

class Vld3dProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = VLD3D_PROGRAM;
        patients = home.Root() + "/patients/";
        fs::create_directories(patients);
        log = home.Path("boxes.log");
    }

    // Runs the program; poll runs every 50 ms while it lives (true: stop it).
    int Run(const std::vector<std::string>& args, const std::function<bool()>& poll = {})
    {
        vld3dtest::Vld3dEnd end;
        timedOut = !vld3dtest::RunVld3d(program, args, log, poll, &end);
        EXPECT_FALSE(timedOut) << "vld3d did not end";
        return end.exitCode;
    }

    std::vector<std::string> WorkDirectories() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(temp.Root()))
            if (e.path().filename().string().rfind("KOBLEX-", 0) == 0)
                found.push_back(e.path().string());
        return found;
    }

    void Configure()
    {
        app3dtest::SetDataPath(patients);
        app3dtest::SetDataPathConfigured(true);
    }

    // A folder with a copy of the program, for stand-ins beside it.
    std::string ProgramCopy()
    {
        const std::string bin = temp.Folder("bin");
        fs::copy_file(VLD3D_PROGRAM, bin + "/vld3d");
        program = bin + "/vld3d";
        return bin;
    }

    static void WriteScript(const std::string& path, const std::string& body)
    {
        WriteTextFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }

    TestHome home;    // HOME, XDG folders and a private runtime folder
    PrivateTemp temp; // TMPDIR: the program's work directories
    std::string program;
    std::string patients;
    std::string log;
    bool timedOut = false;
};

TEST_F(Vld3dProgramTest, ASecondInstanceIsRefusedBeforeTheCommandLineIsRead)
{
    const auto first = platform::SingleInstanceLock::TryAcquire(Vld3dInstanceGuid);
    ASSERT_TRUE(first);
    EXPECT_EQ(Run({"-DX"}), 0);
    EXPECT_EQ(Lines(log),
              std::vector<std::string>{Box("Error", "Another instance of this program is already running.  Please "
                                                    "close it before starting a new instance.")});
}

TEST_F(Vld3dProgramTest, RegistrationSwitchesEndAtOnce)
{
    const auto first = platform::SingleInstanceLock::TryAcquire(Vld3dInstanceGuid);
    EXPECT_EQ(Run({"-regserver"}), 0);
    EXPECT_EQ(Run({"/UNREGSERVER", "x"}), 0);
    EXPECT_TRUE(Lines(log).empty()); // not even the single-instance message
}

TEST_F(Vld3dProgramTest, AConfigurationStartShowsOnlyTheOptions)
{
    auto clicks = std::make_unique<ScopedEnv>("VLD_TEST_CLICKS", "OptionsDialog.CancelButton");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Lines(log), std::vector<std::string>{Box("None", "Select a location for storing patient models.")});
    EXPECT_FALSE(IsDataPathConfigured());

    // "-CONFIG" with more arguments, and OK on an existing folder this time.
    app3dtest::SetDataPath(patients);
    clicks.reset();
    clicks = std::make_unique<ScopedEnv>("VLD_TEST_CLICKS", "OptionsDialog.OKButton");
    EXPECT_EQ(Run({"-CONFIG", "-DX", "x"}), 0);
    EXPECT_TRUE(IsDataPathConfigured());
    EXPECT_EQ(Lines(log).size(), 2u);
    EXPECT_TRUE(WorkDirectories().empty());
}

TEST_F(Vld3dProgramTest, OnTheDesktopTheCaptionIsTheFormsOwnTextAndEscItsCancel)
{
    if (!xdesktop::Available())
        GTEST_SKIP() << "needs an X display with xdotool and xprop";
    app3dtest::SetDataPath(patients);
    std::string window;
    EXPECT_EQ(Run({"-CONFIG"}, [&] {
                  if (!window.empty())
                      return false;
                  for (const std::string& id : xdesktop::WindowsOfClass("vld3d"))
                      if (xdesktop::Title(id, "_NET_WM_NAME").find("Configuration") != std::string::npos)
                          window = id;
                  if (window.empty())
                      return false;
                  for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
                      EXPECT_EQ(xdesktop::Title(window, property), "VLD Model Conversion Utility Configuration")
                          << property;
                  xdesktop::PressKey(window, "Escape");
                  return false;
              }),
              0);
    EXPECT_FALSE(window.empty());
    EXPECT_FALSE(IsDataPathConfigured()) << "Esc saved the options";
}

TEST_F(Vld3dProgramTest, BadCommandLinesAndDirectoriesEndWithTheirMessage)
{
    Configure();
    app3dtest::MakeBarePatient(patients + "noid", "");
    EXPECT_EQ(Run({"-DX"}), 0);
    EXPECT_EQ(Run({"-DX", patients + "a/DX", patients + "b/DX"}), 0);
    EXPECT_EQ(Run({"-DX", patients + "noid/DX"}), 0);
    EXPECT_EQ(Run({"-FX", temp.Path("missing.vld")}), 0);
    const std::vector<std::string> boxes = Lines(log);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], Box("Error", "Invalid command line."));
    EXPECT_EQ(boxes[1], Box("Error", "Invalid command line."));
    EXPECT_EQ(boxes[2], Box("Error", "The patient directory does not contain a valid patient ID."));
    EXPECT_EQ(boxes[3], Box("Error", "The file \"missing.vld\" does not exist."));
    EXPECT_TRUE(WorkDirectories().empty());
}

TEST_F(Vld3dProgramTest, APatientDirectoryIsOpenedAndClosedWithoutChanges)
{
    Configure();
    app3dtest::MakeBarePatient(patients + "1234", "1234");
    const std::string closeFile = temp.Path("close");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    // A patient without series is offered the new-patient dialog first.
    ScopedEnv clicks("VLD_TEST_CLICKS", "NewPatientActionDialog.CancelButton");
    bool opened = false;
    EXPECT_EQ(Run({"-DX", patients + "1234/DX"}, [&] {
                  if (!opened && fs::exists(closeFile + ".ready")) {
                      opened = true;
                      WriteTextFile(closeFile, "");
                  }
                  return false;
              }),
              0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Lines(log).empty());
    // The first load marks a patient without practice as an examinee.
    const TPatientINI after(patients + "1234/");
    EXPECT_EQ(after.ID, "1234");
    EXPECT_EQ(after.FirstName, "Ann");
    EXPECT_EQ(after.PracticeName, ExamineePracticeName);
    EXPECT_EQ(after.OfficePhone, "");
}

// The main window's Open Patient, clicked once the window is up.
class Vld3dOpenPatientTest : public Vld3dProgramTest {
protected:
    void SetUp() override
    {
        Vld3dProgramTest::SetUp();
        Configure();
        patient = MakeSamplePatient(patients, "000123");
        closeFile = temp.Path("close");
    }
    void TearDown() override
    {
        // Whatever the test saw, a program still up closes now: asked to,
        // and killed when it does not within ten seconds. vld is no child of
        // the test (vld3d starts it detached); it is known by its home.
        WriteTextFile(closeFile, "");
        const auto left = [this] { return ProcessesWithHome(home.Root()); };
        for (int i = 0; i < 200 && !left().empty(); ++i)
            ::usleep(50000);
        for (const pid_t pid : left())
            ::kill(pid, SIGKILL);
        for (int i = 0; i < 200 && !left().empty(); ++i)
            ::usleep(50000);
        EXPECT_TRUE(left().empty()) << "a program of the test outlives it";
    }

    std::string patient;
    std::string closeFile;
};

TEST_F(Vld3dOpenPatientTest, TheProgramsAreBuiltIntoOneFolderWhereOpenPatientFindsVld)
{
    const fs::path bin = fs::path(VLD3D_PROGRAM).parent_path();
    for (const char* program : {"vld3d", "vld", "waypost"})
        EXPECT_TRUE(fs::exists(bin / program)) << program << " beside vld3d in " << bin;

    ScopedEnv clicks("VLD_TEST_CLICKS", "APPCalyxa3D.BtnLoadPat");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    EXPECT_EQ(Run({"-DX", patient + "DX"}), 0);
    // vld3d has handed the request over and closed; vld comes up.
    bool vldUp = false;
    for (int i = 0; i < 300 && !vldUp; ++i) {
        vldUp = platform::FindWindowByClass("TAppCX", 100);
        if (!vldUp)
            ::usleep(100000);
    }
    EXPECT_TRUE(vldUp) << "vld did not start";
    EXPECT_EQ(ReadTextFile(log).find(DamagedInstallationMessage()), std::string::npos);
}

TEST_F(Vld3dOpenPatientTest, WithoutVldOpenPatientSaysSoAndTheWindowStays)
{
    ProgramCopy(); // a folder without vld
    ScopedEnv clicks("VLD_TEST_CLICKS", "APPCalyxa3D.BtnLoadPat");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    bool openAfterTheBox = false;
    EXPECT_EQ(Run({"-DX", patient + "DX"}, [&] {
                  if (!openAfterTheBox && !Lines(log).empty()) {
                      // The box has been answered; the window is still up.
                      openAfterTheBox = true;
                      WriteTextFile(closeFile, "");
                  }
                  return false;
              }),
              0);
    EXPECT_TRUE(openAfterTheBox) << "the main window closed without a word";
    // Captioned with the window's caption, which names the patient.
    const SeriesInfo shown = *GetPatientDirectorySeries(patient).rbegin();
    EXPECT_EQ(Lines(log), std::vector<std::string>{"Sample Patient (000123) - " + FormatSeriesInfo(shown) + " - " +
                                                   Box("Error", DamagedInstallationMessage())});
}

class Vld3dArchiveTest : public Vld3dProgramTest {
protected:
    void SetUp() override
    {
        Vld3dProgramTest::SetUp();
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        archive = temp.Folder("archives") + "/patient.vld";
        app3dtest::MakePatientArchive(temp.Folder("source"), archive);
        original = ReadTextFile(archive);
        closeFile = temp.Path("close");
        Configure();
    }

    // The extracted copy the session works on.
    std::string SessionFolder() const
    {
        for (const std::string& dir : WorkDirectories())
            if (fs::exists(dir + "/File.INI"))
                return dir;
        return std::string();
    }

    // Once the window is up: rename a series when asked, then close.
    std::function<bool()> ViewAndClose(bool change)
    {
        return [this, change] {
            if (!closed && fs::exists(closeFile + ".ready")) {
                closed = true;
                if (change)
                    WriteSeriesNames(SessionFolder(), {SeriesInfo("Renamed", exportfixture::FirstDay()),
                                                       SeriesInfo("", exportfixture::SecondDay())});
                WriteTextFile(closeFile, "");
            }
            return false;
        };
    }

    std::string archive;
    std::string original;
    std::string closeFile;
    bool closed = false;
};

TEST_F(Vld3dArchiveTest, ViewingWithoutChangesLeavesTheArchiveAndNoWorkDirectory)
{
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    const auto before = fs::last_write_time(archive);
    EXPECT_EQ(Run({"-FX", archive}, ViewAndClose(false)), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_EQ(fs::last_write_time(archive), before);
    EXPECT_EQ(ReadTextFile(archive), original);
    EXPECT_TRUE(WorkDirectories().empty());
}

// An archive from another practice: its practice name is enciphered under
// that practice's key, which this one cannot read, so opening it writes the
// examinee name into the unpacked copy for the program's own use. A person
// who only looks finds the archive byte for byte as it was; a change of
// theirs is still written back.
TEST_F(Vld3dArchiveTest, ViewingAnotherPracticesArchiveLeavesItByteForByte)
{
    const std::string theirs = temp.Path("archives/theirs.vld");
    {
        platform::Registry machine(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("Software\\Fennimore Video\\Calyxa3D", true));
        const std::vector<std::uint8_t> theirKey(32, 0x5a);
        machine.WriteBinaryData("PracticeNameKey", theirKey.data(), 32);
        app3dtest::MakePatientArchive(temp.Folder("their-patient"), theirs);
        machine.DeleteValue("PracticeNameKey");
    }
    const std::string sent = ReadTextFile(theirs);
    const auto sentTime = fs::last_write_time(theirs);

    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    EXPECT_EQ(Run({"-FX", theirs}, ViewAndClose(false)), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_TRUE(ReadTextFile(theirs) == sent) << "the archive was written";
    EXPECT_EQ(fs::last_write_time(theirs), sentTime);
    EXPECT_TRUE(WorkDirectories().empty());

    closed = false;
    fs::remove(closeFile);
    fs::remove(closeFile + ".ready");
    EXPECT_EQ(Run({"-FX", theirs}, ViewAndClose(true)), 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(ReadTextFile(theirs) == sent) << "the change was not written back";
    const std::string check = temp.Folder("check");
    ExtractArchive(theirs, check, nullptr);
    EXPECT_EQ(ReadSeriesNames(check, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
}

TEST_F(Vld3dArchiveTest, AChangedSeriesIsWrittenBackWithEverythingTheArchiveHeld)
{
    const std::set<std::string> held = exportfixture::ListArchive(archive);
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    EXPECT_EQ(Run({"-FX", archive}, ViewAndClose(true)), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_EQ(exportfixture::ListArchive(archive), held);
    const std::string check = temp.Folder("check");
    ExtractArchive(archive, check, nullptr);
    EXPECT_EQ(ReadSeriesNames(check, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
}

TEST_F(Vld3dArchiveTest, AHostileArchiveIsRefusedAndLeavesNothingBehind)
{
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    fs::create_symlink("/etc/passwd", stage + "/passwd");
    const std::string hostile = temp.Path("archives/hostile.vld");
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    ASSERT_EQ(platform::RunProcess("7za", {"a", "-t7z", "-snl", hostile, stage + "/File.INI", stage + "/passwd"},
                                   quiet)
                  .exitCode,
              0);
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    EXPECT_EQ(Run({"-FX", hostile}), 0);
    const std::vector<std::string> boxes = Lines(log);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(std::string(Caption) + "\tError\tOK\t", 0), 0u) << boxes[0];
    EXPECT_TRUE(WorkDirectories().empty());
}

// An archive whose contents need a password (its names readable or not)
// says so; nothing waits for a password and nothing is left behind.
TEST_F(Vld3dArchiveTest, AnEncryptedArchiveSaysSo)
{
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    for (const bool names : {false, true}) {
        const std::string name = names ? "names.vld" : "contents.vld";
        const std::string locked = temp.Path("archives/" + name);
        std::vector<std::string> args = {"a", "-t7z", "-pSecret", locked, stage + "/File.INI"};
        if (names)
            args.insert(args.begin() + 3, "-mhe=on");
        ASSERT_EQ(platform::RunProcess("7za", args, quiet).exitCode, 0);
        ::unlink(log.c_str());
        ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
        EXPECT_EQ(Run({"-FX", locked}), 0);
        EXPECT_EQ(Lines(log), std::vector<std::string>{Box("Error", "The patient archive \"" + name +
                                                                      "\" cannot be opened because its contents "
                                                                      "are encrypted with a password.")});
        EXPECT_TRUE(WorkDirectories().empty());
    }
}

TEST_F(Vld3dArchiveTest, AMalformedPatientFileEndsCleanly)
{
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\nBirth Date=not a date\r\n");
    const std::string broken = temp.Path("archives/broken.vld");
    CreateArchive({stage + "/File.INI"}, broken, ArchiveFormat7z, nullptr, false);
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    EXPECT_EQ(Run({"-FX", broken}), 0);
    const std::vector<std::string> boxes = Lines(log);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not a date"), std::string::npos) << boxes[0];
    EXPECT_TRUE(WorkDirectories().empty());
}

TEST_F(Vld3dArchiveTest, ImportHandsTheArchiveToVldBesideTheProgram)
{
    const std::string bin = ProgramCopy();
    const std::string record = temp.Path("vld-args");
    WriteScript(bin + "/vld", "for a in \"$@\"; do echo \"$a\"; done > '" + record + ".part'\nmv '" + record +
                                  ".part' '" + record + "'\n");
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ImportChartKeeperButton");
    EXPECT_EQ(Run({"-FX", archive}), 0);
    for (int i = 0; i < 100 && !fs::exists(record); ++i)
        ::usleep(50000);
    EXPECT_EQ(Lines(record), (std::vector<std::string>{"-Import", archive}));
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_EQ(ReadTextFile(archive), original);
}

TEST_F(Vld3dArchiveTest, CancellingTheExtractionEndsQuietly)
{
    const std::string bin = ProgramCopy();
    // A slow archiver: listing the archive takes long enough to be cancelled.
    WriteScript(bin + "/7za", "if [ \"$1\" = l ]; then exec sleep 30; fi\nexec '" + platform::FindProgram("7za") +
                                  "' \"$@\"\n");
    ScopedEnv clicks("VLD_TEST_CLICKS", "ProgressForm.CancelButton");
    EXPECT_EQ(Run({"-FX", archive}), 0);
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_EQ(ReadTextFile(archive), original);
}

// Listing the archive is quick, unpacking it slow: Cancel pressed the moment
// "Opening patient archive..." shows ends the program, whichever step of the
// opening it meets (Cancel stays enabled between the steps).
TEST_F(Vld3dArchiveTest, CancelAsTheOpeningShowsEndsTheProgramWithoutTheArchiveChoice)
{
    const std::string bin = ProgramCopy();
    WriteScript(bin + "/7za", "if [ \"$1\" = e ]; then exec sleep 30; fi\nexec '" + platform::FindProgram("7za") +
                                  "' \"$@\"\n");
    const std::string clickLog = temp.Path("clicks.log");
    ScopedEnv clicks("VLD_TEST_CLICKS", "ProgressForm.CancelButton;CX3DFileDialog.ViewButton");
    ScopedEnv clickRecord("VLD_TEST_CLICK_LOG", clickLog);
    EXPECT_EQ(Run({"-FX", archive}), 0);
    // Only the Cancel click: the archive choice never came.
    EXPECT_EQ(Lines(clickLog), std::vector<std::string>{"ProgressForm.CancelButton"});
    EXPECT_TRUE(Lines(log).empty());
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_EQ(ReadTextFile(archive), original);
}

TEST_F(Vld3dArchiveTest, AKillDuringTheWriteBackLeavesTheArchiveIntact)
{
    const std::string bin = ProgramCopy();
    const std::string marker = temp.Path("archiving");
    // A slow archiver: adding only waits to be killed, everything else runs at once.
    WriteScript(bin + "/7za", "if [ \"$1\" = a ]; then echo \"$$ $PPID\" > '" + marker + ".part'; mv '" + marker +
                                  ".part' '" + marker + "'; exec sleep 60; fi\nexec '" +
                                  platform::FindProgram("7za") + "' \"$@\"\n");
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
    const auto change = ViewAndClose(true);
    bool killed = false;
    const auto poll = [&] {
        change();
        if (!killed && fs::exists(marker)) {
            killed = true;
            std::istringstream pids(ReadTextFile(marker));
            pid_t archiver = 0, vld3d = 0;
            pids >> archiver >> vld3d;
            ::kill(vld3d, SIGKILL);
            ::kill(archiver, SIGKILL);
        }
        return false;
    };
    try {
        Run({"-FX", archive}, poll);
    } catch (const vcl::EOSError&) {
        // The program died from the signal, as intended.
    }
    EXPECT_TRUE(killed);
    EXPECT_EQ(ReadTextFile(archive), original);

    // The next session on the archive sweeps what the killed one left: its
    // work directory at start-up, its partial archive at the write-back.
    fs::remove(bin + "/7za");
    closed = false;
    fs::remove(closeFile);
    fs::remove(closeFile + ".ready");
    EXPECT_EQ(Run({"-FX", archive}, ViewAndClose(true)), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(WorkDirectories().empty());
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(fs::path(archive).parent_path()))
        beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"patient.vld"});
    const std::string check = temp.Folder("check");
    ExtractArchive(archive, check, nullptr);
    EXPECT_EQ(ReadSeriesNames(check, {exportfixture::FirstDay()}).begin()->Name, "Renamed");
}

// An archive of a patient record and one model of zeros of the given size,
// made from a sparse file: it takes no room to make, and compresses to little.
std::string ZerosArchive(const std::string& folder, const std::string& name, std::uint64_t bytes)
{
    const std::string stage = folder + "/stage-" + name;
    fs::create_directories(stage);
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    WriteTextFile(stage + "/Upper210524000000-00.ply", "");
    fs::resize_file(stage + "/Upper210524000000-00.ply", bytes);
    const std::string archive = folder + "/" + name;
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    const std::vector<std::string> args = {"a", "-t7z", "-mx1", archive, stage + "/File.INI",
                                           stage + "/Upper210524000000-00.ply"};
    EXPECT_EQ(platform::RunProcess("7za", args, quiet).exitCode, 0);
    fs::remove_all(stage);
    return archive;
}

// Opening an archive to view it that would fill the disk is refused before
// anything is unpacked, and the box says it cannot be opened (not imported).
TEST_F(Vld3dArchiveTest, AnArchiveThatWouldFillTheDiskCannotBeOpened)
{
    const std::string bomb = ZerosArchive(temp.Folder("bombs"), "bomb.vld", (std::uint64_t(1) << 30) + 1);
    ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
    EXPECT_EQ(Run({"-FX", bomb}), 0);
    EXPECT_EQ(Lines(log), std::vector<std::string>{Box(
                              "Error", "The patient archive \"bomb.vld\" cannot be opened because it holds a file far "
                                       "too large for a patient archive: \"Upper210524000000-00.ply\" (1025 MB).")});
    EXPECT_TRUE(WorkDirectories().empty());
    // The program's log keeps why the archive was refused.
    const std::string logged = ReadTextFile(home.Root() + "/state/Calyxa 3D/vld3d.log");
    EXPECT_NE(logged.find("Refused \"" + bomb + "\": The patient archive \"bomb.vld\" cannot be opened because"),
              std::string::npos)
        << logged;

    // A temporary folder on a disk of 2 MB, and an archive that unpacks to 3 MB.
    SmallDisk disk(temp.Path("small"), 2);
    if (!disk.Mounted())
        GTEST_SKIP() << "a small file system needs root";
    const std::string large = ZerosArchive(temp.Folder("large"), "large.vld", 3u << 20);
    const long long free = disk.FreeBytes();
    {
        ScopedEnv smallTemp("TMPDIR", disk.Path());
        EXPECT_EQ(Run({"-FX", large}), 0);
    }
    const std::vector<std::string> boxes = Lines(log);
    ASSERT_EQ(boxes.size(), 2u);
    // The place named is the temporary folder, where an opened archive is unpacked.
    EXPECT_EQ(boxes[1], Box("Error", "The patient archive \"large.vld\" cannot be opened because there is not enough "
                                     "space in the temporary folder \"" + disk.Path() +
                                         "\" to unpack it (4 MB needed, 2 MB free)."));
    EXPECT_TRUE(fs::is_empty(disk.Path()));
    EXPECT_EQ(disk.FreeBytes(), free);
}

// Archives of the program changed by hand with 7za, opened to be viewed: the
// box says what is wrong with each before anything is unpacked, and nothing
// is left behind.
TEST_F(Vld3dArchiveTest, WhatCannotBeUnpackedHereIsSaidInTheBox)
{
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    const std::string longName = temp.Path("archives/long-name.vld");
    fs::copy_file(archive, longName);
    ASSERT_EQ(platform::RunProcess("7za", {"rn", longName, "Lower210525000000-00.ply", std::string(300, 'b')}, quiet)
                  .exitCode,
              0);
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\nNote=" + std::string(2 << 20, 'x') +
                                           "\r\n");
    const std::string hugeIni = temp.Path("archives/huge-ini.vld");
    fs::copy_file(archive, hugeIni);
    ASSERT_EQ(platform::RunProcess("7za", {"u", hugeIni, stage + "/File.INI"}, quiet).exitCode, 0);

    const struct {
        std::string archive;
        std::string box;
    } cases[] = {
        {longName, "The patient archive \"long-name.vld\" cannot be opened because it holds a file whose name is "
                   "longer than this system allows: \"" + std::string(60, 'b') + "\xE2\x80\xA6\"."},
        {hugeIni, "The patient archive \"huge-ini.vld\" cannot be opened because its file \"File.INI\" is far too "
                  "large to hold the patient's information (3 MB; at most 1 MB)."},
    };
    for (const auto& c : cases) {
        ::unlink(log.c_str());
        ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
        EXPECT_EQ(Run({"-FX", c.archive}), 0);
        EXPECT_EQ(Lines(log), std::vector<std::string>{Box("Error", c.box)});
        EXPECT_TRUE(WorkDirectories().empty());
    }
}

// Archives that hold nothing to view or import are refused before the
// choice between viewing and importing: one without any series (its
// patient's "File.INI" and names alone), and one whose "File.INI" holds a
// date that is no date. The box says which archive and why; nothing is
// left behind.
TEST_F(Vld3dArchiveTest, AnArchiveWithNothingToOpenIsRefusedBeforeTheChoice)
{
    platform::ProcessOptions quiet;
    quiet.output = platform::ProcessOutput::Discard;
    const std::string noSeries = temp.Path("archives/no-series.vld");
    fs::copy_file(archive, noSeries);
    ASSERT_TRUE(exportfixture::DeleteFromArchive(noSeries, {"Upper*", "Lower*", "Face*", "*.ply", "*.jpg"}));
    const std::string stage = temp.Folder("bad-date");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\nBirth Date=31/31/2010\r\n");
    const std::string badDate = temp.Path("archives/bad-date.vld");
    fs::copy_file(archive, badDate);
    ASSERT_EQ(platform::RunProcess("7za", {"u", badDate, stage + "/File.INI"}, quiet).exitCode, 0);

    const struct {
        std::string archive;
        std::string box;
    } cases[] = {
        {noSeries, "The patient archive \"no-series.vld\" holds no 3D model series, so there is nothing to view or "
                   "import."},
        {badDate, "The patient archive \"bad-date.vld\" cannot be used because its \"File.INI\" holds "
                  "\"31/31/2010\" as the \"Birth Date\", which is not a valid date (month/day/year)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        ::unlink(log.c_str());
        const std::string clickLog = temp.Path("clicks");
        ::unlink(clickLog.c_str());
        ScopedEnv clicks("VLD_TEST_CLICKS", "CX3DFileDialog.ViewButton");
        ScopedEnv clickRecord("VLD_TEST_CLICK_LOG", clickLog);
        EXPECT_EQ(Run({"-FX", c.archive}), 0);
        EXPECT_EQ(Lines(log), std::vector<std::string>{Box("Error", c.box)});
        EXPECT_TRUE(Lines(clickLog).empty()); // the choice was never shown
        EXPECT_TRUE(WorkDirectories().empty());
    }
}

} // namespace

// Swap U/L with Rotate killed after each of its file operations: the next
// start of vld3d on the patient finds it as before or as after, byte for
// byte, with nothing else in its folder.
TEST_F(Vld3dProgramTest, AKilledSwapIsFinishedOrUndoneWhenVld3dOpensThePatient)
{
    Configure();
    const std::string made = MakeSamplePatient(temp.Folder("made"), "000123");
    // The newest (textured) series, with two older stamped versions of its
    // upper model for the swap to prune.
    const platform::TDateTime day = GetPatientDirectorySeries(made).rbegin()->Date;
    const std::string upper = FindModelFile(made, Upper, day, 0, true, false);
    const std::string lower = FindModelFile(made, Lower, day, 0, true, false);
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    for (const std::string stamp : {"210601101010", "210602101010"})
        fs::copy_file(made + upper, made + upper.substr(0, 20) + stamp + ".ply");
    WriteTextFile(made + upper.substr(0, 20) + "210601101010.INI", "[Main]\r\nMode=1\r\n");
    // A practice of its own: opening it writes nothing.
    TPatientINI ini(made);
    ini.PracticeName = "Smile Clinic";
    ini.Save();
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(made))
        files[e.path().filename().string()] = ReadTextFile(e.path().string());

    const std::string patient = patients + "000123";
    const std::string closeFile = temp.Path("close");
    const auto setup = [&] {
        fs::create_directories(patient);
        for (const auto& [name, bytes] : files)
            WriteTextFile(patient + "/" + name, bytes);
    };
    const auto swap = [&] { SwapSeriesModels(patient, upper, lower, true); };
    const auto startVld3d = [&] {
        fs::remove(closeFile);
        ScopedEnv close("VLD_TEST_CLOSE_FILE", closeFile);
        bool opened = false;
        EXPECT_EQ(Run({"-DX", patient + "/DX"}, [&] {
                      if (!opened && fs::exists(closeFile + ".ready")) {
                          opened = true;
                          WriteTextFile(closeFile, "");
                      }
                      return false;
                  }),
                  0);
        EXPECT_TRUE(opened);
        fs::remove(closeFile + ".ready");
    };
    fs::create_directories(patient);
    const KillPointCounts counts = ExpectWholeAfterEveryKill(patient, setup, swap, startVld3d);
    EXPECT_GE(counts.points, 10);
    EXPECT_EQ(counts.old, 1);
    EXPECT_TRUE(Lines(log).empty()) << ReadTextFile(log);
}

TEST_F(Vld3dProgramTest, APatientWhoseChangeCannotBeSettledNowIsNotOpened)
{
    // A change of the patient another program still holds: vld3d says why
    // and ends, without a view of a half-changed patient or a write to it.
    Configure();
    const std::string made = MakeSamplePatient(temp.Folder("made"), "000123");
    const std::string patient = patients + "000123";
    fs::copy(made, patient, fs::copy_options::recursive);
    const platform::TDateTime day = GetPatientDirectorySeries(patient + "/").rbegin()->Date;
    const std::string upper = FindModelFile(patient + "/", Upper, day, 0, true, false);
    const std::string lower = FindModelFile(patient + "/", Lower, day, 0, true, false);
    ASSERT_TRUE(RunKilledAt(3, [&] { SwapSeriesModels(patient + "/", upper, lower, true); }));
    const int journal = ::open((patient + "/" + PatientFolderJournalName).c_str(), O_RDONLY);
    ASSERT_GE(journal, 0);
    ASSERT_EQ(::flock(journal, LOCK_EX), 0); // as the live program that made it would
    const auto before = TreeSnapshot(patient);

    EXPECT_EQ(Run({"-DX", patient + "/DX"}), 0);
    ::close(journal);
    EXPECT_EQ(Lines(log), std::vector<std::string>{Box(
                              "Error", "The patient folder \"" + patient +
                                           "\" is being changed by another program or workstation, or a change to "
                                           "it could not be finished (a running program holds it).  Please try "
                                           "again in a moment.")});
    EXPECT_EQ(TreeSnapshot(patient), before);
}

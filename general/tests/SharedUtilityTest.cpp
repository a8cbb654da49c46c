/*
 * Tests for the shared helpers of both programs: where the data folders and "CX.ini" live and how
 * settings round-trip through it, making and deleting folder trees, finding files changed after a
 * moment, copying, age text, integer edits, Windows-style argument splitting and quoting, running
 * a child program under the progress window, the single-instance guard across processes, opening
 * programs and links, and writing a screen area as a bitmap. Each test that touches files makes
 * its own testenv::TempHome, so every path lands under a fresh root. Widget tests call
 * EnsureTestApplication first. Program runs go through RunJob and RunJobTask, which
 * RunWithProgressForm calls with the job as its user data.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>

#include "Exceptions.h"
#include "ProgressForm.h"
#include "QtTestApp.h"
#include "SharedUtility.h"
#include "TestEnvironment.h"
#include "platform/IniFile.h"
#include "platform/ProcessRunner.h"
#include "platform/SingleInstance.h"
#include "platform/VclExceptions.h"

namespace fs = std::filesystem;

namespace {

// Writes one byte, then sets both the access and the modification time to mtime in whole seconds.
// An ASSERT in this void helper ends only the helper, not the calling test.
void Touch(const std::string& path, std::time_t mtime)
{
    std::ofstream(path) << "x";
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// The temporary home roots the data folder: common and local data are one folder, which exists
// once asked for, while "CX.ini" is not created until something writes it.
TEST(SharedUtilityTest, DataFoldersAndSharedIniDefaultsAndRoundTrip)
{
    testenv::TempHome home;
    const std::string product = home.Root() + "/data/Calyxa 3D";
    EXPECT_EQ(GetCommonDataFolder(), product);
    EXPECT_EQ(GetLocalDataFolder(), product);
    EXPECT_TRUE(fs::is_directory(product));
    EXPECT_EQ(GetSharedIniPath(), product + "/CX.ini");
    EXPECT_FALSE(fs::exists(GetSharedIniPath()));

    // With no file, each field takes its default, and the argument comes back as CustomAnalysis;
    // once the key is in the file, the argument is ignored, as "unused" shows below.
    const SharedSettings defaults = ReadSharedSettings("Hint of the copied button");
    EXPECT_EQ(defaults.DataPath, "");
    EXPECT_EQ(defaults.DataBase, "");
    EXPECT_EQ(defaults.FormID, "#4");
    EXPECT_TRUE(defaults.AutoID);
    EXPECT_EQ(defaults.ShowAnalysis, 0);
    EXPECT_EQ(defaults.CustomAnalysis, "Hint of the copied button");

    platform::IniFile ini(GetSharedIniPath());
    ini.WriteString(cxini::Section, cxini::DataPath, "/srv/patients/");
    ini.WriteString(cxini::Section, cxini::DataBase, "/srv/db/");
    ini.WriteString(cxini::Section, cxini::FormID, "VD-#6");
    ini.WriteBool(cxini::Section, cxini::AutoID, false);
    ini.WriteInteger(cxini::Section, cxini::ShowAnalysis, 2);
    ini.WriteString(cxini::Section, cxini::CustomAnalysis, "Occlusion");
    const SharedSettings read = ReadSharedSettings("unused");
    EXPECT_EQ(read.DataPath, "/srv/patients/");
    EXPECT_EQ(read.DataBase, "/srv/db/");
    EXPECT_EQ(read.FormID, "VD-#6");
    EXPECT_FALSE(read.AutoID);
    EXPECT_EQ(read.ShowAnalysis, 2);
    EXPECT_EQ(read.CustomAnalysis, "Occlusion");
    // The file is written with CRLF line ends under "[Main]", and a false bool is stored as 0.
    EXPECT_NE(ReadWholeFile(GetSharedIniPath()).find("[Main]\r\nDataPath=/srv/patients/\r\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(GetSharedIniPath()).find("AutoID=0\r\n"), std::string::npos);

    const std::string app = GetApplicationDirectory();
    EXPECT_EQ(app.back(), '/');
    EXPECT_TRUE(fs::path(app).is_absolute());
}

// ForceDirectoryPath reports true only when it made the path: an existing path, an empty one or a
// relative one gives false, and the relative one creates nothing in the current folder.
TEST(SharedUtilityTest, ForceAndDeleteDirectoryTrees)
{
    testenv::TempHome home;
    const std::string root = home.Root();
    EXPECT_TRUE(ForceDirectoryPath(root + "/a/b/c"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
    EXPECT_FALSE(ForceDirectoryPath(root + "/a/b/c")); // exists already
    EXPECT_FALSE(ForceDirectoryPath(""));
    EXPECT_FALSE(ForceDirectoryPath("relative-one"));
    EXPECT_FALSE(fs::exists("relative-one"));

    // A tree with a link to a folder outside it: the link goes, its target stays.
    fs::create_directories(root + "/outside");
    std::ofstream(root + "/outside/keep.txt") << "keep";
    std::ofstream(root + "/a/one.txt") << "1";
    std::ofstream(root + "/a/b/c/two.txt") << "2";
    fs::create_directory_symlink(root + "/outside", root + "/a/b/link");
    // The second argument decides whether the folder itself goes: with false it stays, emptied,
    // and the link is removed without following it into "outside".
    EXPECT_FALSE(DeleteDirectoryTree(root + "/a", false));
    EXPECT_TRUE(fs::is_directory(root + "/a"));
    EXPECT_TRUE(fs::is_empty(root + "/a"));
    EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
    EXPECT_FALSE(DeleteDirectoryTree(root + "/a", true));
    EXPECT_FALSE(fs::exists(root + "/a"));

    EXPECT_TRUE(DeleteDirectoryTree(root + "/missing", true));
    EXPECT_FALSE(DeleteDirectoryTree(root + "/missing", false));

    std::ofstream(root + "/outside/x.tmp") << "t";
    std::ofstream(root + "/outside/y.TMP") << "t";
    // The pattern matches regardless of case, so "*.tmp" takes "y.TMP" as well.
    DeleteFilesMatching(root + "/outside", "*.tmp");
    EXPECT_FALSE(fs::exists(root + "/outside/x.tmp"));
    EXPECT_FALSE(fs::exists(root + "/outside/y.TMP"));
    EXPECT_TRUE(fs::exists(root + "/outside/keep.txt"));
}

// Only entries directly in the folder count, including a subfolder's own time but not what is
// inside it, and a time equal to the given moment is not "after". TDateTime counts days, so 1.0 /
// 86400 is one second earlier, which makes file.ply count.
TEST(SharedUtilityTest, FilesModifiedAfterIsStrictAndNotRecursive)
{
    testenv::TempHome home;
    const std::string dir = home.Root() + "/watched";
    fs::create_directories(dir + "/sub");
    const std::time_t t = 1600000000;
    Touch(dir + "/file.ply", t);
    Touch(dir + "/sub/deep.ply", t + 1000); // inside a subfolder: does not count
    struct timespec old[2] = {{t - 10, 0}, {t - 10, 0}};
    // Set after deep.ply is touched, because creating that file moves the subfolder's time to now.
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/sub").c_str(), old, 0), 0);

    const platform::TDateTime at = platform::DateTimeFromUnixUTC(t);
    EXPECT_FALSE(HasFilesModifiedAfter(dir, at));
    EXPECT_TRUE(HasFilesModifiedAfter(dir, at - 1.0 / 86400));
    EXPECT_FALSE(HasFilesModifiedAfter(dir + "/missing", 0));

    // The subfolder's own time counts.
    struct timespec later[2] = {{t + 5, 0}, {t + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/sub").c_str(), later, 0), 0);
    EXPECT_TRUE(HasFilesModifiedAfter(dir, at));

    SearchFileInfoSet found;
    Touch(dir + "/a.ply", t);
    // FillStringsWithFileNames appends to the list and keeps "kept"; the names come in the set's
    // order, here a.ply before file.ply, and deep.ply inside sub is not among them.
    FindFiles(found, dir, "*.ply", 0);
    std::vector<std::string> names{"kept"};
    FillStringsWithFileNames(names, found);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.ply", "file.ply"}));

    // An existing path comes back as given, and a missing one comes back as "".
    EXPECT_EQ(ExpandLongPathName(dir + "/file.ply"), dir + "/file.ply");
    EXPECT_EQ(ExpandLongPathName(dir + "/none.ply"), "");
}

// Neither failed copy touches the destination or leaves a temporary file behind: the folder still
// holds only src, dst and the home's data and config folders.
TEST(SharedUtilityTest, CopyFileOverwriteReplacesWholeOrNothing)
{
    testenv::TempHome home;
    const std::string src = home.Root() + "/src.bin";
    const std::string dst = home.Root() + "/dst.bin";
    WriteWholeFile(src, "new contents");
    WriteWholeFile(dst, "old");
    EXPECT_TRUE(CopyFileOverwrite(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new contents");
    EXPECT_FALSE(CopyFileOverwrite(home.Root() + "/missing", dst));
    EXPECT_EQ(ReadWholeFile(dst), "new contents");
    EXPECT_FALSE(CopyFileOverwrite(src, home.Root() + "/no/such/folder/dst.bin"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.Root()), fs::directory_iterator()), 4); // src, dst, data, config
}

// Worked cases: 2018-03-10 to 2020-04-10 is 2 years 1 month, in padded short units. 2019-03-31 to
// 2020-03-30 falls one day short of a year, so only "11 months" shows. With numbersOnly, 0 years 3
// months is "-3", 10 years 1 month is "10-1", and 1 year 0 months (2010-12-20 to 2012-01-05) is
// just "1". Equal dates give "".
TEST(SharedUtilityTest, FormatAge)
{
    using platform::EncodeDate;
    struct Case {
        bool shortUnits, numbersOnly;
        platform::TDateTime from, to;
        std::string text;
    } cases[] = {
        {true, false, EncodeDate(2020, 5, 4), EncodeDate(2020, 5, 4), ""},
        {true, false, EncodeDate(2018, 3, 10), EncodeDate(2020, 4, 10), "2 yrs   1 Mo "},
        {false, false, EncodeDate(2019, 3, 10), EncodeDate(2020, 6, 9), "1 year    2 months"},
        {false, false, EncodeDate(2019, 3, 31), EncodeDate(2020, 3, 30), "11 months"},
        {true, true, EncodeDate(2020, 1, 15), EncodeDate(2020, 4, 15), "-3"},
        {true, true, EncodeDate(2010, 1, 15), EncodeDate(2020, 2, 15), "10-1"},
        {false, true, EncodeDate(2010, 12, 20), EncodeDate(2012, 1, 5), "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAge(c.shortUnits, c.numbersOnly, c.from, c.to), c.text);
}

// Halves round away from zero (2.5 to 3, -2.5 to -3), and surrounding spaces are ignored. Text
// that is not a number, is empty, or lies outside int (1e12) yields the default. The value taken
// is written back into the edit.
TEST(SharedUtilityTest, ReadIntegerEditRoundsAndShowsWhatItTook)
{
    EnsureTestApplication();
    struct Case {
        const char* text;
        int defaultValue;
        int result;
    } cases[] = {{"2.5", 0, 3}, {"-2.5", 0, -3}, {" 41 ", 0, 41}, {"abc", 7, 7},
                 {"1e12", 5, 5}, {"", 9, 9},    {"2147483647", 0, 2147483647}};
    for (const Case& c : cases) {
        QLineEdit edit;
        edit.setText(c.text);
        EXPECT_EQ(ReadIntegerEdit(&edit, c.defaultValue), c.result) << c.text;
        EXPECT_EQ(edit.text().toStdString(), std::to_string(c.result)) << c.text;
    }
    EXPECT_EQ(ReadIntegerEdit(nullptr, 4), 4);
    // RoundToMultiple rounds halves away from zero too: 7.5 / 5 = 1.5 gives 2, so 10; 7.4 / 5 =
    // 1.48 gives 1, so 5.
    EXPECT_DOUBLE_EQ(RoundToMultiple(7.5, 5), 10);
    EXPECT_DOUBLE_EQ(RoundToMultiple(-7.5, 5), -10);
    EXPECT_DOUBLE_EQ(RoundToMultiple(7.4, 5), 5);
}

TEST(SharedUtilityTest, SplitParametersFollowsTheWindowsRules)
{
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"a -tzip  \"C:\\My Files\\x.vld\"", {"a", "-tzip", "C:\\My Files\\x.vld"}},
        {"\"\"", {""}},
        {"a\\\\\\\"b c\\\\\"d e\"", {"a\\\"b", "c\\d e"}},
        {"x\\y \"q\"\"q\"", {"x\\y", "q\"q"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitParameters(c.text), c.args) << c.text;
}

TEST(SharedUtilityTest, AQuotedParameterSplitsBackIntoItself)
{
    EXPECT_EQ(QuotedParameter("/data/0003/DX"), "\"/data/0003/DX\"");
    for (const std::string argument : {"", "a b", "d\"q", "\"", "a\\b", "a\\\"b", "e\\", "e\\\\", "\\\"\\", "-x", " \t "}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(SplitParameters(QuotedParameter(argument)), std::vector<std::string>{argument});
        EXPECT_EQ(SplitParameters("-DX " + QuotedParameter(argument) + " " + QuotedParameter(argument)),
                  (std::vector<std::string>{"-DX", argument, argument}));
    }
}

namespace {

// Carries a run's inputs and outcome through RunWithProgressForm's void pointer. exitCode stays
// -100 when no exit code was stored, and a negative cancelAfterMs means no cancel.
struct RunJob {
    RunJob(std::string p, std::vector<std::string> a, int cancelAfter = -1)
        : program(std::move(p)), args(std::move(a)), cancelAfterMs(cancelAfter) {}
    std::string program;
    std::vector<std::string> args;
    int cancelAfterMs;
    int exitCode = -100;
    bool canceled = false;
    std::string error;
};

// Records the outcome in exactly one of exitCode, canceled or error; any other exception passes to
// the caller.
void RunJobTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* job = static_cast<RunJob*>(userData);
    if (job->cancelAfterMs >= 0) {
        // Armed before the blocking call so that it fires while the call waits, clicking Cancel on
        // the progress window, which is expected to make RunProgramAndWait throw
        // CanceledException.
        QTimer::singleShot(job->cancelAfterMs, [] {
            if (auto* form = qobject_cast<TProgressForm*>(FindActiveForm()))
                form->CancelButton->click();
        });
    }
    try {
        job->exitCode = RunProgramAndWait(job->program, job->args, "", false, progress);
    } catch (const zelutil::CanceledException&) {
        job->canceled = true;
    } catch (const vcl::EOSError& e) {
        job->error = e.Message();
    }
}

} // namespace

TEST(SharedUtilityTest, RunProgramAndWaitUnderTheProgressWindow)
{
    EnsureTestApplication();
    TZELForm::RegisterGlobalFixes();
    testenv::TempHome home;

    RunJob quick{"/bin/sh", {"-c", "exit 3"}};
    RunWithProgressForm(&RunJobTask, &quick, "Archiving", true);
    EXPECT_EQ(quick.exitCode, 3);
    EXPECT_FALSE(quick.canceled);

    // A program that cannot be started gives an EOSError naming its path, and no exit code is
    // stored.
    RunJob missing{home.Root() + "/no-such-program", {}};
    RunWithProgressForm(&RunJobTask, &missing, "Archiving", true);
    EXPECT_NE(missing.error.find("no-such-program"), std::string::npos);
    EXPECT_EQ(missing.exitCode, -100);

    // A cancel terminates the child: its process is gone when the call returns.
    const std::string pidFile = home.Root() + "/child.pid";
    // $$ is the shell's own process id, and exec makes sleep take over that process, so the file
    // names the very process the cancel must end.
    RunJob slow{"/bin/sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 30"}, 300};
    const auto start = std::chrono::steady_clock::now();
    RunWithProgressForm(&RunJobTask, &slow, "Archiving", true);
    EXPECT_TRUE(slow.canceled);
    // Far below the 30 seconds of sleep, so the call did not wait for the child. Afterwards, kill
    // with signal 0 fails because no such process remains.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const pid_t child = std::stoi(ReadWholeFile(pidFile));
    EXPECT_NE(::kill(child, 0), 0);
}

// While this process holds the guard, a probe started with the same id exits with 3 and logs its
// error box to the file named by VLD_MESSAGEBOX_LOG. Within this process, the first take shows no
// box and a second take shows one.
TEST(SharedUtilityTest, SingleInstanceRefusedInASecondProcess)
{
    EnsureTestApplication();
    testenv::TempHome home;
    const platform::Guid guid = platform::NewGuid();
    const std::string log = home.Root() + "/boxes.log";
    auto runProbe = [&] {
        // Set just before the run so the child inherits it, and unset afterwards so later runs do
        // not log.
        setenv("VLD_MESSAGEBOX_LOG", log.c_str(), 1);
        platform::ProcessResult r = platform::RunProcess(VLD_INSTANCE_PROBE, {platform::GuidToString(guid)});
        unsetenv("VLD_MESSAGEBOX_LOG");
        return r.exitCode;
    };
    {
        testenv::PresenterScope boxes;
        auto held = AcquireSingleInstanceMutex(guid);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(boxes.presenter->boxes.empty());
        EXPECT_EQ(runProbe(), 3);
        EXPECT_EQ(ReadWholeFile(log),
                  platform::FormatMessageBoxLogRecord("VLD Model Conversion Utility", platform::MessageBoxIcon::Error,
                                                      platform::MessageBoxButtons::OK, AnotherInstanceMessage) +
                      "\n");
        // A second take inside this process is refused with the same box.
        EXPECT_EQ(AcquireSingleInstanceMutex(guid), nullptr);
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].text, AnotherInstanceMessage);
    }
    // Released: the next start runs and shows nothing.
    fs::remove(log);
    EXPECT_EQ(runProbe(), 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST(SharedUtilityTest, ShellExecuteOpenStartsWithoutWaiting)
{
    testenv::TempHome home;
    const std::string marker = home.Root() + "/started";
    // The marker appears only after a second, so its absence right after the call shows the call
    // did not wait. The loop below then allows up to 100 × 50 ms = 5 s for it.
    ShellExecuteOpen("/bin/sh", "-c \"sleep 1; echo yes > '" + marker + "'\"", home.Root(), false);
    EXPECT_FALSE(fs::exists(marker)); // returned before the program ended
    for (int i = 0; i < 100 && ReadWholeFile(marker) != "yes\n"; ++i)
        QThread::msleep(50);
    EXPECT_EQ(ReadWholeFile(marker), "yes\n");
    EXPECT_THROW(ShellExecuteOpen(home.Root() + "/missing-program", "", "", true), vcl::EOSError);
}

TEST(SharedUtilityTest, ShellExecuteOpenHandsLinksToTheDesktopsUrlHandler)
{
    EnsureTestApplication();
    // The offscreen platform has no URL handler: a link fails as a link that
    // nothing opened, never as a program that could not be found.
    for (const std::string link : {"mailto:models@example.org", "http://example.org/", "HTTPS://example.org/"}) {
        SCOPED_TRACE(link);
        try {
            ShellExecuteOpen(link, "", "/tmp", true);
            ADD_FAILURE() << "opened without a handler";
        } catch (const vcl::EOSError& e) {
            EXPECT_EQ(e.Message(), "No application is associated with the link \"" + link + "\".");
        }
    }
}

TEST(SharedUtilityTest, ScreenAreaIsWrittenAsA24BitBitmap)
{
    EnsureTestApplication();
    testenv::TempHome home;
    const std::string path = home.Root() + "/shot.bmp";
    // A null window with an area captures that area of the screen.
    const QRect area(0, 0, 5, 3);
    CaptureWindowToBitmapFile(nullptr, &area, path.c_str());
    const std::string bmp = ReadWholeFile(path);
    auto le32 = [&bmp](size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24;
    };
    // Each 15-byte row is padded to a multiple of 4, and the 54 bytes ahead of the pixels are the
    // 14-byte file header plus the 40-byte info header.
    const size_t rowBytes = 16; // 5 pixels of 3 bytes, padded to 4
    ASSERT_EQ(bmp.size(), 54 + 3 * rowBytes);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 54u);
    // Header fields read as little-endian: 2 is the file size, 10 the pixel offset, 14 the info
    // header size, 18 and 22 the width and height, 28 the bits per pixel, and 30 the compression,
    // where 0 means uncompressed.
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 5u);
    EXPECT_EQ(le32(22), 3u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(le32(30), 0u);
}

/*
 * Tests the wrapper around the 7za program: the command texts it builds, round trips through a
 * real 7za when one is installed, and runs against a shell-script 7za put first on PATH. The
 * script logs each argument on its own line, copies the list file it was given, writes a stub
 * archive, and can sleep or exit with a chosen code. With it the tests check the exact argument
 * lists, the staging beside the archive, the exit-code messages, and that cancels and failures
 * keep an existing archive's bytes. They also check that no .tmp or KOBLEX- leftovers remain.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "StoreTestSupport.h"
#include "general/PathUtility.h"
#include "general/SharedUtility.h"
#include "patientstore/Archiver.h"
#include "patientstore/TempDirectory.h"
#include "platform/ProcessRunner.h"
#include "platform/tests/ScopedEnv.h"

namespace {

// Splits the fake's log into lines at each '\n'; empty lines in the middle are kept, so "a\n\nb"
// gives three entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Only unfinished trailing text adds a line, so "a\nb\n" gives {"a", "b"} with no empty last
    // entry.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Runs the installed 7za; SetUp skips the test when GetArchiverPath finds none, so these tests
// never fail on a machine without it.
class RealArchiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "no 7za on this machine";
        // The blank and the non-ASCII letter in the folder name make every path in these tests
        // carry both through the real program.
        source = temp.Folder("patient dir é");
    }
    PrivateTemp temp;
    std::string source;
};

// A stand-in "7za" found first on PATH: records its arguments one a line (and
// the list file it was given), writes the archive it was asked for, sleeps
// when told to, and ends with the exit code it was told.
class FakeArchiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bin = temp.Folder("bin");
        log = temp.Path("args.log");
        // For the "a" command the script reads $6 as the output file and $7 as "@list"; ${7#@}
        // strips the '@' before copying the list. The exec makes sleep the same process, so
        // stopping that process also ends the wait.
        WriteTextFile(bin + "/7za",
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE7ZA_LOG\"; done\n"
                      "if [ \"$1\" = a ]; then /bin/cat \"${7#@}\" > \"$FAKE7ZA_LOG.list\"; printf new > \"$6\"; fi\n"
                      "if [ -n \"$FAKE7ZA_SLEEP\" ]; then exec /bin/sleep \"$FAKE7ZA_SLEEP\"; fi\n"
                      "exit ${FAKE7ZA_EXIT:-0}\n");
        ::chmod((bin + "/7za").c_str(), 0755);
        // The fake's folder comes first, with the system folders after it so /bin/sh and the tools
        // the script calls are still found.
        path = std::make_unique<ScopedEnv>("PATH", bin + ":/usr/bin:/bin");
        logEnv = std::make_unique<ScopedEnv>("FAKE7ZA_LOG", log);
        // Without this check a real 7za found on PATH would run and every expectation below would
        // test the wrong program.
        ASSERT_EQ(GetArchiverPath(), bin + "/7za");
    }
    PrivateTemp temp;
    std::string log;
    std::unique_ptr<ScopedEnv> path;
    std::unique_ptr<ScopedEnv> logEnv;
};

} // namespace

// Pins the command strings character for character and shows that relative or odd paths are made
// absolute before quoting.
TEST(ArchiverCommand, TextsAreExactAndPathsAbsolute)
{
    EXPECT_EQ(BuildCreateArchiveCommand("/data/Jane Doe.vld", "/tmp/KOBLEX-{X}/Files.txt", ArchiveFormat7z),
              "a -t7z -mx5 -mmt -scsWIN \"/data/Jane Doe.vld\" \"@/tmp/KOBLEX-{X}/Files.txt\"");
    EXPECT_EQ(BuildCreateArchiveCommand("/data/a.zip", "/t/Files.txt", ArchiveFormatZip),
              "a -tzip -mx5 -mmt -scsWIN \"/data/a.zip\" \"@/t/Files.txt\"");
    EXPECT_EQ(BuildExtractArchiveCommand("/data/Jäne.vld", "/tmp/KOBLEX-{Y}"),
              "e \"-o/tmp/KOBLEX-{Y}\" -y \"/data/Jäne.vld\"");

    // A relative name that looks like a switch becomes a path.
    const std::string cwd = zelutil::GetCurrentDirectoryPath();
    // Made absolute against the current directory, "-rf.vld" starts with '/' and so cannot be read
    // as a switch.
    const std::vector<std::string> args = SplitParameters(BuildExtractArchiveCommand("-rf.vld", "out"));
    EXPECT_EQ(args, (std::vector<std::string>{ "e", "-o" + cwd + "/out", "-y", cwd + "/-rf.vld" }));

    // A name ending in backslashes (legal here) must not swallow its closing quote.
    EXPECT_EQ(SplitParameters(BuildExtractArchiveCommand("/data/a\\", "/tmp/o\\\\")),
              (std::vector<std::string>{ "e", "-o/tmp/o\\\\", "-y", "/data/a\\" }));
    // The trailing backslash survives splitting as part of the path, and "@/t/Files.txt" stays a
    // separate argument.
    EXPECT_EQ(SplitParameters(BuildCreateArchiveCommand("/data/b\\", "/t/Files.txt", ArchiveFormat7z)),
              (std::vector<std::string>{ "a", "-t7z", "-mx5", "-mmt", "-scsWIN", "/data/b\\", "@/t/Files.txt" }));

    // A format value the builder does not know throws before any command text exists.
    EXPECT_EQ(ThrownText([] { BuildCreateArchiveCommand("/a.vld", "/l.txt", 2); }),
              "vcl:Unrecognized compression format.");
    // A quote inside a path is refused outright rather than escaped, since it would end the quoted
    // argument early.
    EXPECT_EQ(ThrownText([] { BuildExtractArchiveCommand("/a\" -y \"b.vld", "/o"); }),
              "std:Path contains invalid characters");
}

TEST_F(RealArchiver, CreatedArchiveExtractsAgain)
{
    // Blanks, a non-ASCII letter and a leading "-" in the names.
    const std::set<std::string> files = { source + "/Upper210524000000-00.ply", source + "/File.INI",
                                          source + "/Jörg notes.txt", source + "/-x.txt" };
    for (const std::string& f : files)
        WriteTextFile(f, "content of " + f);
    const std::string archive = temp.Path("Jane Doe é.vld");
    TestProgress progress;
    // The last progress value must reach exactly 1.0 once the run completes.
    CreateArchive(files, archive, ArchiveFormat7z, &progress, false);
    EXPECT_DOUBLE_EQ(progress.last, 1.0);
    ASSERT_TRUE(Exists(archive));

    TempDirectory out;
    ExtractArchive(archive, out.GetPath(), nullptr);
    for (const std::string& f : files) {
        const std::string name = f.substr(f.rfind('/') + 1);
        EXPECT_EQ(ReadTextFile(out.GetPath() + "/" + name), "content of " + f) << name;
    }
    // No list file or partial archive is left behind.
    EXPECT_EQ(ThrownText([&] { ExtractArchive(archive, out.GetPath(), nullptr); }), "none");
    for (const auto& e : std::filesystem::directory_iterator(temp.Root()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// With append true the second file joins the archive; with it false the archive is rebuilt, so
// a.txt disappears.
TEST_F(RealArchiver, AppendAddsAndReplaceStartsAfresh)
{
    WriteTextFile(source + "/a.txt", "a");
    WriteTextFile(source + "/b.txt", "b");
    const std::string archive = temp.Path("p.vld");
    CreateArchive({ source + "/a.txt" }, archive, ArchiveFormat7z, nullptr, false);
    CreateArchive({ source + "/b.txt" }, archive, ArchiveFormat7z, nullptr, true);
    {
        TempDirectory out;
        ExtractArchive(archive, out.GetPath(), nullptr);
        EXPECT_TRUE(Exists(out.GetPath() + "/a.txt"));
        EXPECT_TRUE(Exists(out.GetPath() + "/b.txt"));
    }
    CreateArchive({ source + "/b.txt" }, archive, ArchiveFormat7z, nullptr, false);
    TempDirectory out;
    ExtractArchive(archive, out.GetPath(), nullptr);
    EXPECT_FALSE(Exists(out.GetPath() + "/a.txt"));
    EXPECT_TRUE(Exists(out.GetPath() + "/b.txt"));
}

TEST_F(RealArchiver, EmptyListStillRunsAndZipWorks)
{
    const std::string archive = temp.Path("empty.vld");
    CreateArchive({}, archive, ArchiveFormat7z, nullptr, false);
    EXPECT_TRUE(Exists(archive));

    WriteTextFile(source + "/a.txt", "zipped");
    const std::string zip = temp.Path("p.zip");
    CreateArchive({ source + "/a.txt" }, zip, ArchiveFormatZip, nullptr, false);
    // A zip archive starts with the bytes "PK", which shows the zip format switch took effect.
    EXPECT_EQ(ReadTextFile(zip).substr(0, 2), "PK");
}

TEST_F(RealArchiver, FailureLeavesTheExistingArchiveIntact)
{
    WriteTextFile(source + "/a.txt", "a");
    const std::string archive = temp.Path("p.vld");
    CreateArchive({ source + "/a.txt" }, archive, ArchiveFormat7z, nullptr, false);
    const std::string before = ReadTextFile(archive);

    // A listed file that does not exist: 7-Zip's warning code 1 is a failure.
    for (const bool append : { false, true }) {
        EXPECT_EQ(ThrownText([&] {
                      CreateArchive({ source + "/missing.txt" }, archive, ArchiveFormat7z, nullptr, append);
                  }),
                  "vcl:The archive operation failed.  Exit code: 1");
        EXPECT_EQ(ReadTextFile(archive), before);
    }
    // Only the archive itself and the source folder remain.
    int entries = 0;
    // Counting everything but the source folder must give 1, only p.vld, so no staging file or
    // list folder remains after a failure.
    for (const auto& e : std::filesystem::directory_iterator(temp.Root()))
        entries += e.path().filename() != "patient dir é";
    EXPECT_EQ(entries, 1);

    // A file that is no archive.
    TempDirectory out;
    WriteTextFile(temp.Path("bad.vld"), "not an archive");
    // Text that is no archive makes extraction fail with exit code 2, reported in the same message
    // form.
    EXPECT_EQ(ThrownText([&] { ExtractArchive(temp.Path("bad.vld"), out.GetPath(), nullptr); }),
              "vcl:The archive operation failed.  Exit code: 2");
}

TEST_F(RealArchiver, StoredLinksAreNotExtracted)
{
    WriteTextFile(temp.Path("outside.txt"), "not the patient's");
    ASSERT_EQ(::symlink(temp.Path("outside.txt").c_str(), (source + "/File.INI").c_str()), 0);
    WriteTextFile(source + "/Upper.ply", "ply");
    const std::string archive = temp.Path("links.vld");
    // Made by hand: 7-Zip stores the link itself when told to.
    const platform::ProcessResult made =
        platform::RunProcess(GetArchiverPath(), { "a", "-snl", archive, source + "/File.INI", source + "/Upper.ply" },
                             { "", 50, 2000, platform::ProcessOutput::Discard });
    ASSERT_EQ(made.exitCode, 0);

    TempDirectory out;
    ExtractArchive(archive, out.GetPath(), nullptr);
    EXPECT_TRUE(Exists(out.GetPath() + "/Upper.ply"));
    // The link entry is not written out, while the ordinary file beside it is.
    EXPECT_FALSE(Exists(out.GetPath() + "/File.INI"));
}

TEST_F(FakeArchiver, RunsTheExactCommandTexts)
{
    const std::string archive = temp.Path("Jane Doe.vld");
    CreateArchive({ temp.Path("b file.ply"), temp.Path("a.ini") }, archive, ArchiveFormat7z, nullptr, false);
    const std::vector<std::string> args = Lines(ReadTextFile(log));
    // Seven arguments: five switches, the output path and the "@list" argument.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{ "a", "-t7z", "-mx5", "-mmt", "-scsWIN" }));
    // 7za writes into a staging folder beside the archive; the result then
    // takes the archive's name.
    EXPECT_EQ(args[5].rfind(temp.Root() + "/.KOBLEX-{", 0), 0u) << args[5];
    EXPECT_EQ(args[5].substr(args[5].size() - 4), ".tmp");
    EXPECT_FALSE(Exists(args[5].substr(0, args[5].rfind('/'))));
    EXPECT_EQ(args[6].rfind("@" + temp.Root() + "/KOBLEX-", 0), 0u) << args[6];
    EXPECT_EQ(args[6].substr(args[6].size() - 10), "/Files.txt");
    // The list file holds one path a line in sorted order, a.ini before "b file.ply", although
    // they were passed the other way round.
    EXPECT_EQ(ReadTextFile(log + ".list"), temp.Path("a.ini") + "\n" + temp.Path("b file.ply") + "\n");
    // The fake wrote "new" to the staged path, so this shows the staged file was moved to the
    // archive's name.
    EXPECT_EQ(ReadTextFile(archive), "new");
    // The list file's work directory is gone.
    EXPECT_FALSE(Exists(args[6].substr(1)));

    ::unlink(log.c_str());
    ExtractArchive(archive, temp.Path("out dir"), nullptr);
    EXPECT_EQ(Lines(ReadTextFile(log)),
              (std::vector<std::string>{ "e", "-o" + temp.Path("out dir"), "-y", archive }));
}

// Every nonzero code, warning code 1 included, becomes the same message with the number appended;
// 0 throws nothing.
TEST_F(FakeArchiver, ExitCodesBecomeMessages)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        { 1, "vcl:The archive operation failed.  Exit code: 1" },
        { 2, "vcl:The archive operation failed.  Exit code: 2" },
        { 7, "vcl:The archive operation failed.  Exit code: 7" },
        { 255, "vcl:The archive operation failed.  Exit code: 255" },
        { 0, "none" },
    };
    for (const auto& c : cases) {
        ScopedEnv exitCode("FAKE7ZA_EXIT", std::to_string(c.code));
        EXPECT_EQ(ThrownText([] { RunArchiver("e \"-o/x\" -y \"/y.vld\"", nullptr); }), c.text);
    }
}

TEST_F(FakeArchiver, CancelLeavesNoArchiveAndTheOldOneIntact)
{
    // The fake then sleeps for 30 seconds, so the run is still going when the progress callback
    // asks to stop.
    ScopedEnv sleep("FAKE7ZA_SLEEP", "30");
    const std::string fresh = temp.Path("fresh.vld");
    TestProgress cancelSoon(3);
    EXPECT_EQ(ThrownText([&] { CreateArchive({ temp.Path("a") }, fresh, ArchiveFormat7z, &cancelSoon, false); }),
              "canceled");
    // A canceled create leaves no archive at all where none existed before.
    EXPECT_FALSE(Exists(fresh));

    const std::string old = temp.Path("old.vld");
    WriteTextFile(old, "old archive");
    for (const bool append : { false, true }) {
        TestProgress cancel(3);
        EXPECT_EQ(ThrownText([&] { CreateArchive({ temp.Path("a") }, old, ArchiveFormat7z, &cancel, append); }),
                  "canceled");
        EXPECT_EQ(ReadTextFile(old), "old archive");
    }
    // Neither a staged .tmp file nor a KOBLEX- list folder may survive the cancels.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp.Root()))
        entries += e.path().extension() == ".tmp" || e.path().filename().string().rfind("KOBLEX-", 0) == 0;
    EXPECT_EQ(entries, 0);
}

TEST_F(FakeArchiver, UnknownFormatRunsNothing)
{
    EXPECT_EQ(ThrownText([&] { CreateArchive({}, temp.Path("x.vld"), 5, nullptr, false); }),
              "vcl:Unrecognized compression format.");
    // The log file is never created, which shows the fake was not started.
    EXPECT_FALSE(Exists(log));
}

TEST(Archiver, MissingProgramMeansADamagedInstallation)
{
    PrivateTemp temp;
    // PATH is only an empty temporary folder; if GetArchiverPath still finds a 7za elsewhere, the
    // test skips instead of failing.
    ScopedEnv path("PATH", temp.Root());
    if (!GetArchiverPath().empty())
        GTEST_SKIP() << "a 7za lies beside the test program";
    EXPECT_EQ(ThrownText([] { RunArchiver("e \"-o/x\" -y \"/y.vld\"", nullptr); }),
              "vcl:The installation of VLD Model Conversion Utility has been damaged.  Please repair it.");
}

TEST_F(FakeArchiver, AProgramThatCannotStartIsAFailure)
{
    // Found and executable, but its interpreter does not exist.
    WriteTextFile(temp.Path("bin/7za"), "#!/nonexistent/interpreter\nexit 0\n");
    const std::string old = temp.Path("old.vld");
    WriteTextFile(old, "old archive");
    const std::string thrown =
        ThrownText([&] { CreateArchive({ temp.Path("a") }, old, ArchiveFormat7z, nullptr, false); });
    // Failing to start is reported with a vcl: message, and the old archive's bytes stay as they
    // were.
    EXPECT_EQ(thrown.rfind("vcl:", 0), 0u) << thrown;
    EXPECT_EQ(ReadTextFile(old), "old archive");
    EXPECT_NE(ThrownText([&] { ExtractArchive(old, temp.Path("out"), nullptr); }), "none");
}

// The built waypost program run as the installation media runs it: copied
// into a folder beside its manifest and a small shell-script installer that
// records how it was started.
#include "WaypostTestSupport.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>

namespace {

// Path of the built waypost program, fixed when the test is built.
const std::string kProgram = WAYPOST_PROGRAM;

std::string Machine()
{
    struct utsname name;
    // The kernel's machine name, such as x86_64, or an empty string when uname fails.
    return ::uname(&name) == 0 ? name.machine : "";
}

void MakeParents(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
}

// A media folder holding waypost, and a temporary folder for its work folder
// (on the same file system unless another parent is given).
class StagedMedia {
public:
    // By default the temporary folder lies inside the test root, on the same file system as the
    // media. A different tempParent puts it elsewhere, so that moves must copy.
    explicit StagedMedia(const std::string& mediaParent = "/tmp", const std::string& tempParent = {})
        : root_(mediaParent, "waypost-media-")
    {
        std::filesystem::create_directories(Media());
        std::filesystem::create_directories(root_.Root() + "/home");
        // The program is copied beside its manifest, because waypost finds the manifest in its own
        // folder.
        std::filesystem::copy_file(kProgram, Media() + "/waypost");
        ::chmod((Media() + "/waypost").c_str(), 0755);
        if (tempParent.empty()) {
            temp_ = root_.Root() + "/tmp";
            std::filesystem::create_directories(temp_);
        } else {
            otherTemp_ = std::make_unique<TempFolder>(tempParent, "waypost-tmp-");
            temp_ = otherTemp_->Root();
        }
    }

    std::string Media() const { return root_.Root() + "/media"; }
    const std::string& Temp() const { return temp_; }
    std::string Root() const { return root_.Root(); }

    void AddFile(const std::string& relative, const std::string& content, int mode = 0644)
    {
        MakeParents(Media() + "/" + relative);
        WriteWholeFile(Media() + "/" + relative, content);
        ::chmod((Media() + "/" + relative).c_str(), mode);
    }
    // An installer that writes its own path and arguments, each ended by a null byte.
    void AddInstaller(const std::string& relative)
    {
        const std::string record = root_.Root() + "/record";
        // The script writes record.part and then renames it to record, so WaitForRecord never
        // reads half a record. $0 is the path the installer was started from, and each argument
        // ends with a null byte so that spaces and quotes survive.
        AddFile(relative,
                "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" +
                    record + "'\n",
                0755);
    }
    void WriteManifest(const std::string& content) { WriteWholeFile(Media() + "/SFXManifest.txt", content); }

    ProgramResult Run(const std::vector<std::string>& arguments, bool as32Bit = false) const
    {
        std::vector<std::string> argv;
        if (as32Bit)
            argv = {"setarch", "i686"};
        argv.push_back(Media() + "/waypost");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // TMPDIR points waypost at the staged temporary folder. VLD_MESSAGEBOX_LOG collects each
        // box as one line of the form caption, tab, icon, tab, buttons, tab, text.
        return RunProgram(argv, {{"TMPDIR", temp_}, {"HOME", root_.Root() + "/home"},
                                 {"VLD_MESSAGEBOX_LOG", root_.Root() + "/boxes.log"}});
    }

    std::string BoxLog() const { return ReadWholeFile(root_.Root() + "/boxes.log"); }

    // The installer's record, once it has been written (the program does not wait for it).
    std::vector<std::string> WaitForRecord() const
    {
        const std::string record = root_.Root() + "/record";
        // Polls every 20 ms, up to 1000 times, which is about 20 seconds, because waypost exits
        // without waiting for the installer.
        for (int i = 0; i < 1000 && !Exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> fields;
        const std::string text = ReadWholeFile(record);
        // Every field ends with a null byte, so each pass takes one field and the loop stops after
        // the last terminator.
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\0', start);
            fields.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return fields;
    }
    // record.part counts as well, so that an installer caught before its rename still shows up as
    // started.
    bool InstallerStarted() const { return Exists(root_.Root() + "/record") || Exists(root_.Root() + "/record.part"); }

    // The one work folder made in the temporary folder; checks its name and mode.
    std::string WorkFolder() const
    {
        // Exactly one entry is expected: the work folder, and nothing beside it.
        const std::vector<std::string> entries = FolderEntryNames(temp_);
        EXPECT_EQ(entries.size(), 1u);
        if (entries.size() != 1)
            return {};
        // The GUID in uppercase hexadecimal inside braces, following the prefix.
        static const std::regex name(
            "KOBLEX-\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
        EXPECT_TRUE(std::regex_match(entries[0], name)) << entries[0];
        const std::string path = temp_ + "/" + entries[0];
        EXPECT_EQ(ModeOf(path), 0700);
        return path;
    }

private:
    TempFolder root_;
    std::unique_ptr<TempFolder> otherTemp_;
    std::string temp_;
};

const char* const kThreeFileManifest = "x86\\setup.sh\r\nx64\\setup.sh\r\ncommon\\data.cab\r\n";

void AddThreeFiles(StagedMedia& media)
{
    media.AddInstaller("x86/setup.sh");
    media.AddInstaller("x64/setup.sh");
    media.AddFile("common/data.cab", "cabinet", 0640);
    media.WriteManifest(kThreeFileManifest);
}

} // namespace

TEST(WaypostProgram, SixtyFourBitInstallerStartsFromTheWorkFolderWithArgumentsUnchanged)
{
    if (Machine() != "x86_64")
        GTEST_SKIP() << "needs an x86-64 machine";
    StagedMedia media;
    AddThreeFiles(media);
    // Spaces, quotes, an empty string, $HOME and * must all arrive unchanged, which shows that no
    // shell runs between waypost and the installer.
    const std::vector<std::string> arguments = {"/quiet", "two words", "\"quoted\"", "it's", "", "$HOME", "*",
                                                "a\\b", "--log=C:\\x y.txt"};
    const ProgramResult result = media.Run(arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_EQ(media.BoxLog(), "");

    const std::string work = media.WorkFolder();
    // The first recorded field is the installer's path inside the work folder, followed by the
    // arguments.
    std::vector<std::string> expected = {work + "/x64/setup.sh"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(media.WaitForRecord(), expected);
    for (const char* file : {"x86/setup.sh", "x64/setup.sh", "common/data.cab"}) {
        EXPECT_TRUE(Exists(work + "/" + file)) << file;
        EXPECT_FALSE(Exists(media.Media() + "/" + file)) << file;
    }
    EXPECT_EQ(ReadWholeFile(work + "/common/data.cab"), "cabinet");
    // The manifest is not listed in itself, so it stays on the media.
    EXPECT_TRUE(Exists(media.Media() + "/SFXManifest.txt"));
}

TEST(WaypostProgram, ManifestLinesMayUseEitherSeparator)
{
    if (Machine() != "x86_64")
        GTEST_SKIP() << "needs an x86-64 machine";
    const struct {
        const char* manifest;
        const char* data; // the third line's file, as a path
    } cases[] = {
        {"x86/setup.sh\nx64/setup.sh\ncommon/data.cab\n", "common/data.cab"},
        {"x86\\setup.sh\r\nx64/setup.sh\r\ncommon/more\\data.cab\r\n", "common/more/data.cab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        StagedMedia media;
        media.AddInstaller("x86/setup.sh");
        media.AddInstaller("x64/setup.sh");
        media.AddFile(c.data, "cabinet", 0640);
        media.WriteManifest(c.manifest);
        const ProgramResult result = media.Run({"/S"});
        EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
        EXPECT_EQ(media.BoxLog(), "");
        const std::string work = media.WorkFolder();
        EXPECT_EQ(media.WaitForRecord(), (std::vector<std::string>{work + "/x64/setup.sh", "/S"}));
        EXPECT_EQ(ReadWholeFile(work + "/" + c.data), "cabinet");
        EXPECT_FALSE(Exists(media.Media() + "/" + c.data));
    }
}

TEST(WaypostProgram, ThirtyTwoBitInstallerStartsUnderSetarch)
{
    // setarch i686 is tried first with true, so machines without it skip the test instead of
    // failing it.
    if (Machine() != "x86_64" || RunProgram({"setarch", "i686", "true"}, {}).exitCode != 0)
        GTEST_SKIP() << "setarch i686 is not available here";
    StagedMedia media;
    AddThreeFiles(media);
    const ProgramResult result = media.Run({"/S"}, true);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    const std::string work = media.WorkFolder();
    EXPECT_EQ(media.WaitForRecord(), (std::vector<std::string>{work + "/x86/setup.sh", "/S"}));
}

TEST(WaypostProgram, FailedStepsShowTheirCodeAndPutTheFilesBack)
{
    struct Case {
        const char* name;
        const char* manifest; // null: no manifest
        const char* message;
        std::vector<const char*> untouched; // beside waypost afterwards (the media's files)
        std::vector<const char*> outside;   // files of the test root that must stay where they are
    };
    // The work folder's path and a line of 240 characters pass the path limit together.
    const std::string longManifest = "x86\\setup.sh\n" + std::string(240, 'n') + "\n";
    // Step 60 is opening the manifest, 105 moving a file, 85 appending the line to the destination
    // (a refused line gives 22, EINVAL; an overlong path gives 36, ENAMETOOLONG), and 135 the
    // missing 64-bit installer. Error 2 is ENOENT.
    std::vector<Case> cases = {
        {"missing manifest", nullptr, "Waypost failed with error 60, 2.", {"x86/setup.sh"}, {}},
        {"missing file", "x86\\setup.sh\nx64\\missing.sh\ncommon\\data.cab\n", "Waypost failed with error 105, 2.",
         {"x86/setup.sh", "common/data.cab"}, {}},
        {"parent folder", "x86\\setup.sh\n..\\outside.txt\n", "Waypost failed with error 85, 22.",
         {"x86/setup.sh"}, {"outside.txt"}},
        {"parent folder inside", "x86\\setup.sh\ncommon\\..\\..\\outside.txt\n", "Waypost failed with error 85, 22.",
         {"x86/setup.sh"}, {"outside.txt"}},
        {"absolute path", "x86\\setup.sh\n\\outside.txt\n", "Waypost failed with error 85, 22.", {"x86/setup.sh"}, {}},
        {"drive letter", "C:\\outside.txt\n", "Waypost failed with error 85, 22.", {}, {}},
        {"name too long", longManifest.c_str(), "Waypost failed with error 85, 36.", {"x86/setup.sh"}, {}},
    };
    // Only where the machine maps to the 64-bit installer does the run reach its empty slot.
    if (Machine() == "x86_64")
        cases.push_back({"empty 64-bit slot", "x86\\setup.sh\n\ncommon\\data.cab\n", "Waypost failed with error 135, 0.",
                         {"x86/setup.sh", "common/data.cab"}, {}});
    for (const Case& c : cases) {
        StagedMedia media;
        media.AddInstaller("x86/setup.sh");
        media.AddInstaller("x64/setup.sh");
        media.AddFile("common/data.cab", "cabinet", 0640);
        WriteWholeFile(media.Root() + "/outside.txt", "outside");
        if (c.manifest)
            media.WriteManifest(c.manifest);

        const ProgramResult result = media.Run({"/S"});
        EXPECT_EQ(result.exitCode, 1) << c.name;
        // One box per failed run, with the same text that goes to stderr.
        EXPECT_EQ(media.BoxLog(), std::string("Setup\tWarning\tOK\t") + c.message + "\n") << c.name;
        EXPECT_EQ(result.errorOutput, std::string(c.message) + "\n") << c.name;
        // Neither record nor record.part exists, so the installer never ran.
        EXPECT_FALSE(media.InstallerStarted()) << c.name;
        for (const char* file : c.untouched)
            EXPECT_TRUE(Exists(media.Media() + "/" + file)) << c.name << ": " << file;
        for (const char* file : c.outside)
            EXPECT_EQ(ReadWholeFile(media.Root() + "/" + file), "outside") << c.name;
        // Nothing is left in the temporary folder: no work folder, nothing beside it.
        EXPECT_EQ(FolderEntryNames(media.Temp()), std::vector<std::string>{}) << c.name;
    }
}

TEST(WaypostProgram, WorkFolderOnAnotherFileSystemThanTheProgram)
{
    const std::string other = FolderOnOtherFileSystem(VLD_TEST_BINARY_DIR);
    if (other.empty() || Machine() != "x86_64")
        GTEST_SKIP() << "needs an x86-64 machine and a second file system beside " << VLD_TEST_BINARY_DIR;
    // The media lies on one file system and the temporary folder on another, so every move is a
    // copy followed by removing the source.
    StagedMedia media(VLD_TEST_BINARY_DIR, other);
    AddThreeFiles(media);

    // A failed run copies the files it took back onto the media, modes and all.
    media.WriteManifest("x86\\setup.sh\nx64\\setup.sh\ncommon\\data.cab\nmissing.cab\n");
    // The fourth line is missing, so the run fails after three files were copied over, and those
    // three are copied back.
    ProgramResult result = media.Run({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(media.BoxLog(), "Setup\tWarning\tOK\tWaypost failed with error 105, 2.\n");
    // The copies back keep each file's mode: 0755 for the installer and 0640 for the data file.
    EXPECT_EQ(ModeOf(media.Media() + "/x64/setup.sh"), 0755);
    EXPECT_EQ(ModeOf(media.Media() + "/common/data.cab"), 0640);
    EXPECT_EQ(ReadWholeFile(media.Media() + "/common/data.cab"), "cabinet");
    EXPECT_EQ(FolderEntryNames(media.Temp()), std::vector<std::string>{});

    // The copied installer keeps its execute bit, so it can be started.
    media.WriteManifest(kThreeFileManifest);
    // The same media, now with a manifest that works, is used to start the installer.
    result = media.Run({"--target", "/opt/vld"});
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    const std::string work = media.WorkFolder();
    EXPECT_EQ(media.WaitForRecord(), (std::vector<std::string>{work + "/x64/setup.sh", "--target", "/opt/vld"}));
    // After a successful run the moved installer is gone from the media and lives only in the work
    // folder.
    EXPECT_FALSE(Exists(media.Media() + "/x64/setup.sh"));
    EXPECT_EQ(ModeOf(work + "/common/data.cab"), 0640);
    EXPECT_EQ(ReadWholeFile(work + "/common/data.cab"), "cabinet");
}

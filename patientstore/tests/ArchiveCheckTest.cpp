#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "StoreTestSupport.h"
#include "patientstore/ArchiveCheck.h"
#include "patientstore/Archiver.h"
#include "patientstore/TempDirectory.h"
#include "platform/ProcessRunner.h"

namespace {

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Runs the real 7za in a folder of the test's choosing (relative names stay
// as given, so hostile entry names can be made).
void Run7za(const std::string& folder, const std::vector<std::string>& args)
{
    platform::ProcessOptions options;
    options.workingDirectory = folder;
    options.output = platform::ProcessOutput::Discard;
    const platform::ProcessResult result = platform::RunProcess(GetArchiverPath(), args, options);
    ASSERT_EQ(result.exitCode, 0);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ArchiveCheck, EntryRules)
{
    // Names of the longest a file may have here, and one more.
    const std::string longest = std::string(251, 'b') + ".ply";
    const std::string tooLong = "b" + longest;
    const std::string tooLongFolder = tooLong + "/File.INI";
    struct Case {
        const char* path;
        const char* attributes;
        bool folder;
        const char* reason;
    } cases[] = {
        {"Upper210524000000-00.ply", "A -rw-r--r--", false, ""},
        {"File.INI", "A", false, ""},               // made on Windows: no unix mode
        {"sub", "D drwxr-xr-x", true, ""},
        {"sub/File.INI", "A -rw-r--r--", false, ""},
        {"a..b.ply", "A -rw-r--r--", false, ""},   // two dots inside a name are harmless
        {"/etc/passwd", "A -rw-r--r--", false, "an absolute path"},
        {"\\Windows\\x.dll", "A", false, "an absolute path"},
        {"C:/x.ply", "A", false, "an absolute path"},
        {"../x.ply", "A -rw-r--r--", false, "a path that leads out of its folder"},
        {"sub/../../x.ply", "A -rw-r--r--", false, "a path that leads out of its folder"},
        {"sub\\..\\x.ply", "A", false, "a path that leads out of its folder"},
        {"link", "A lrwxrwxrwx", false, "a link"},
        {"junction", "DL", true, "a link"},
        {"fifo", "A prw-r--r--", false, "an entry that is not a regular file"},
        {"dev", "A crw-r--r--", false, "an entry that is not a regular file"},
        {"", "A", false, "an entry without a name"},
        {"a\tb", "A", false, "a name with a control character"},
        // The store's own work names, in any folder of the archive.
        {".KOBLEX-Journal", "A -rw-r--r--", false, "a name that this program keeps for its own work files"},
        {"sub/.KOBLEX-Journal", "A", false, "a name that this program keeps for its own work files"},
        {"sub\\.KOBLEX-Journal.~a1B2c3.tmp", "A", false, "a name that this program keeps for its own work files"},
        {".KOBLEX-{1A2B3C4D-0000-4000-8000-00000000000A}", "D drwxr-xr-x", true,
         "a name that this program keeps for its own work files"},
        {".KOBLEX-{1A2B3C4D-0000-4000-8000-00000000000A}/0.ply", "A -rw-r--r--", false,
         "a name that this program keeps for its own work files"},
        {".KOBLEX-{1A2B3C4D-0000-4000-8000-00000000000A}.lock", "A", false,
         "a name that this program keeps for its own work files"},
        {".File.INI.~x7Yz09.tmp", "A", false, "a name that this program keeps for its own work files"},
        {"KOBLEX-Journal", "A", false, ""}, // not hidden: not the store's
        {".KOBLEX-notes.txt", "A", false, ""},
        {longest.c_str(), "A -rw-r--r--", false, ""},
        {tooLong.c_str(), "A -rw-r--r--", false, "a file whose name is longer than this system allows"},
        {tooLongFolder.c_str(), "A", false, "a file whose name is longer than this system allows"},
    };
    for (const Case& c : cases) {
        ArchiveEntry entry;
        entry.Path = c.path;
        entry.Attributes = c.attributes;
        entry.Folder = c.folder;
        EXPECT_EQ(UnsafeArchiveEntryReason(entry), c.reason) << c.path;
    }
}

TEST(ArchiveCheck, ListingShape)
{
    const std::string header = "Listing archive: /t/a.vld\n\n--\nPath = /t/a.vld\nType = 7z\nSolid = +\n\n";
    const std::string entries = "----------\nPath = A.ply\nSize = 3\nAttributes = A -rw-r--r--\n\n"
                                "Path = d\nFolder = +\nAttributes = D drwxr-xr-x\n\n";
    const std::vector<ArchiveEntry> parsed = ParseArchiveListing(header + entries, "a.vld");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].Path, "A.ply");
    EXPECT_EQ(parsed[0].Attributes, "A -rw-r--r--");
    EXPECT_FALSE(parsed[0].Folder);
    EXPECT_TRUE(parsed[1].Folder);

    // A name with a line break that imitates a second entry, and a listing of
    // another archive type, are refused.
    const std::string forged = header + "----------\nPath = x\nPath = ../y\nAttributes = A\n\n";
    EXPECT_EQ(ThrownText([&] { ParseArchiveListing(forged, "a.vld"); }),
              "vcl:The file \"a.vld\" is not a valid patient archive.");
    std::string zip = header + entries;
    zip.replace(zip.find("Type = 7z"), 9, "Type = zip");
    EXPECT_EQ(ThrownText([&] { ParseArchiveListing(zip, "a.vld"); }),
              "vcl:The file \"a.vld\" is not a valid patient archive.");
}

class HostileArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        outside = temp.Folder("outside");
        stage = temp.Folder("stage");
        WriteTextFile(stage + "/Upper210524000000-00.ply", "ply\n");
    }

    // Extracts through the checked path into a fresh work directory; returns
    // the error text and checks that the work directory holds nothing new.
    std::string Refusal(const std::string& archive)
    {
        TempDirectory work;
        const std::string text = ThrownText([&] { ExtractPatientArchiveChecked(archive, work.GetPath(), nullptr); });
        EXPECT_EQ(NamesIn(work.GetPath()), std::set<std::string>{"SN.txt"}) << archive;
        return text;
    }

    PrivateTemp temp;
    std::string outside;
    std::string stage;
};

TEST_F(HostileArchives, AbsoluteAndParentEntriesAreRefusedBeforeExtraction)
{
    const std::string victim = outside + "/planted.txt";
    WriteTextFile(victim, "planted");
    const std::string absolute = temp.Path("absolute.vld");
    Run7za(stage, {"a", "-t7z", "-spf", absolute, victim});

    const std::string sub = temp.Folder("stage/sub");
    const std::string parent = temp.Path("parent.vld");
    Run7za(sub, {"a", "-t7z", "-spf", parent, "../../outside/planted.txt"});
    ::unlink(victim.c_str());

    EXPECT_EQ(Refusal(absolute), "vcl:The patient archive \"absolute.vld\" cannot be imported because it holds an "
                                 "absolute path: \"" + victim + "\".");
    EXPECT_TRUE(Contains(Refusal(parent), "a path that leads out of its folder: \"../../outside/planted.txt\""));
    EXPECT_FALSE(Exists(victim));
    EXPECT_TRUE(NamesIn(outside).empty());
}

TEST_F(HostileArchives, LinksZipAndTruncatedArchivesAreRefused)
{
    ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (stage + "/File.INI").c_str()), 0);
    const std::string link = temp.Path("link.vld");
    Run7za(stage, {"a", "-t7z", "-snl", link, "File.INI", "Upper210524000000-00.ply"});
    ::unlink((stage + "/File.INI").c_str());

    const std::string zip = temp.Path("zip.vld");
    Run7za(stage, {"a", "-tzip", zip, "Upper210524000000-00.ply"});

    // Incompressible content, so that cutting the file in half loses the
    // archive's header at its end.
    std::string noise(64 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    WriteTextFile(stage + "/Lower210524000000-00.ply", noise);
    const std::string whole = temp.Path("whole.vld");
    Run7za(stage, {"a", "-t7z", whole, "Lower210524000000-00.ply"});
    const std::string truncated = temp.Path("truncated.vld");
    WriteTextFile(truncated, ReadTextFile(whole).substr(0, noise.size() / 2));

    EXPECT_EQ(Refusal(link), "vcl:The patient archive \"link.vld\" cannot be imported because it holds a link: "
                             "\"File.INI\".");
    EXPECT_EQ(Refusal(zip), "vcl:The file \"zip.vld\" is not a valid patient archive.");
    EXPECT_EQ(Refusal(truncated), "vcl:The file \"truncated.vld\" is not a valid patient archive.");
    EXPECT_EQ(Refusal(temp.Path("missing.vld")), "vcl:The file \"missing.vld\" does not exist.");
    // A file of another kind is named as what it is not; one named as an
    // archive or a model file is no valid archive.
    const struct {
        const char* name;
        const char* refusal;
    } others[] = {
        {"cube.off", "vcl:The file \"cube.off\" is neither a patient archive nor a model file this program reads "
                     "(STL, PLY, OBJ)."},
        {"notes", "vcl:The file \"notes\" is neither a patient archive nor a model file this program reads (STL, "
                  "PLY, OBJ)."},
        {"scan.ply.bak", "vcl:The file \"scan.ply.bak\" is neither a patient archive nor a model file this program "
                         "reads (STL, PLY, OBJ)."},
        {"jaw.STL", "vcl:The file \"jaw.STL\" is not a valid patient archive."},
        {"old.VLD", "vcl:The file \"old.VLD\" is not a valid patient archive."},
    };
    for (const auto& o : others) {
        WriteTextFile(temp.Path(o.name), "OFF\n8 6 0\n");
        EXPECT_EQ(Refusal(temp.Path(o.name)), o.refusal);
    }
    // A zip in front of a 7z archive: the listing would show the 7z part,
    // the extraction would unpack the zip.
    const std::string polyglot = temp.Path("polyglot.vld");
    WriteTextFile(polyglot, ReadTextFile(zip) + ReadTextFile(whole));
    EXPECT_EQ(Refusal(polyglot), "vcl:The file \"polyglot.vld\" is not a valid patient archive.");
    EXPECT_TRUE(NamesIn(outside).empty());

    // The intact archive passes and is unpacked flat.
    TempDirectory work;
    ExtractPatientArchiveChecked(whole, work.GetPath(), nullptr);
    EXPECT_EQ(ReadTextFile(work.GetPath() + "/Lower210524000000-00.ply"), noise);
}

TEST_F(HostileArchives, ExtractedEntriesAreCheckedWithoutFollowingLinks)
{
    const std::string dir = temp.Folder("extracted");
    WriteTextFile(dir + "/File.INI", "x");
    temp.Folder("extracted/sub");
    WriteTextFile(dir + "/sub/a.ply", "x");
    EXPECT_EQ(ThrownText([&] { CheckExtractedDirectory(dir, "a.vld"); }), "none");

    ASSERT_EQ(::symlink("/etc/passwd", (dir + "/sub/Lower.ply").c_str()), 0);
    EXPECT_EQ(ThrownText([&] { CheckExtractedDirectory(dir, "a.vld"); }),
              "vcl:The patient archive \"a.vld\" cannot be imported because it holds an entry that is not a "
              "regular file: \"Lower.ply\".");
    ::unlink((dir + "/sub/Lower.ply").c_str());

    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_TRUE(Contains(ThrownText([&] { CheckExtractedDirectory(dir, "a.vld"); }), "\"pipe\""));
    ::unlink((dir + "/pipe").c_str());

    // A second name of one file could make a later write land elsewhere.
    ASSERT_EQ(::link((dir + "/File.INI").c_str(), (dir + "/Other.INI").c_str()), 0);
    EXPECT_FALSE(ThrownText([&] { CheckExtractedDirectory(dir, "a.vld"); }) == "none");
}

TEST_F(HostileArchives, NamesThatMeetInOneFlatCaseInsensitiveFolderAreRefused)
{
    WriteTextFile(stage + "/File.INI", "[Patient]\r\n");
    WriteTextFile(stage + "/Other.txt", "x");
    temp.Folder("stage/sub");
    WriteTextFile(stage + "/sub/Lower.ply", "x");
    WriteTextFile(stage + "/Lower.ply", "y");

    // Entries renamed inside the archive: one name in two letter cases, and
    // a file in a folder that lands on a top-level name when unpacked flat.
    const std::string cases = temp.Path("cases.vld");
    Run7za(stage, {"a", "-t7z", cases, "File.INI", "Other.txt"});
    Run7za(stage, {"rn", cases, "Other.txt", "file.ini"});
    const std::string nested = temp.Path("nested.vld");
    Run7za(stage, {"a", "-t7z", nested, "Lower.ply", "sub"});

    EXPECT_EQ(Refusal(cases), "vcl:The patient archive \"cases.vld\" cannot be imported because it holds two files "
                              "of the same name: \"file.ini\".");
    EXPECT_TRUE(Contains(Refusal(nested), "two files of the same name: \"sub/Lower.ply\""));

    // A folder entry that shares a file's name is left behind by the flat
    // extraction and does not count.
    const std::string folderAndFile = temp.Path("folder.vld");
    Run7za(stage, {"a", "-t7z", folderAndFile, "Other.txt", "sub"});
    Run7za(stage, {"rn", folderAndFile, "sub/Lower.ply", "Other.txt/Lower.ply"});
    Run7za(stage, {"rn", folderAndFile, "sub", "Other.txt"});
    TempDirectory work;
    ExtractPatientArchiveChecked(folderAndFile, work.GetPath(), nullptr);
    EXPECT_EQ(NamesIn(work.GetPath()), (std::set<std::string>{"SN.txt", "Other.txt", "Lower.ply"}));
}

TEST_F(HostileArchives, ANameWithALineBreakIsRefusedAfterExtraction)
{
    // 7za lists the line break as "_", so only the unpacked name shows it.
    const std::string archive = temp.Path("newline.vld");
    Run7za(stage, {"a", "-t7z", archive, "Upper210524000000-00.ply"});
    Run7za(stage, {"rn", archive, "Upper210524000000-00.ply", "Upper210524000000-0\n.ply"});
    TempDirectory work;
    EXPECT_EQ(ThrownText([&] { ExtractPatientArchiveChecked(archive, work.GetPath(), nullptr); }),
              "vcl:The patient archive \"newline.vld\" cannot be imported because it holds a name with a control "
              "character: \"Upper210524000000-0_.ply\".");
}

// Archives a person cannot do anything with in this program: refused before
// anything is unpacked, saying what is wrong with them in plain words.
TEST_F(HostileArchives, WhatCannotBeUnpackedHereIsSaidBeforeAnythingIsUnpacked)
{
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\nNote=" + std::string(3 << 20, 'x') +
                                           "\r\n");
    WriteTextFile(stage + "/ModelSeriesInfo.ini", "[Series]\r\n210524=" + std::string(2 << 20, 'y') + "\r\n");
    WriteTextFile(stage + "/Small.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    const std::string hugeIni = temp.Path("huge-ini.vld");
    Run7za(stage, {"a", "-t7z", hugeIni, "File.INI", "Upper210524000000-00.ply"});
    const std::string hugeNames = temp.Path("huge-names.vld");
    Run7za(stage, {"a", "-t7z", hugeNames, "Small.INI", "ModelSeriesInfo.ini", "Upper210524000000-00.ply"});
    Run7za(stage, {"rn", hugeNames, "Small.INI", "File.INI"});
    // A name no file here may have: 7za would fail half-way with exit code 2.
    const std::string longName = temp.Path("long-name.vld");
    Run7za(stage, {"a", "-t7z", longName, "Small.INI", "Upper210524000000-00.ply"});
    Run7za(stage, {"rn", longName, "Upper210524000000-00.ply", std::string(300, 'b')});

    const std::string start = "vcl:The patient archive \"";
    const struct {
        std::string archive;
        std::string refusal;
    } cases[] = {
        {hugeIni, start + "huge-ini.vld\" cannot be imported because its file \"File.INI\" is far too large to hold "
                          "the patient's information (4 MB; at most 1 MB)."},
        {hugeNames, start + "huge-names.vld\" cannot be imported because its file \"ModelSeriesInfo.ini\" is far "
                            "too large to hold the names of the series (3 MB; at most 1 MB)."},
        {longName, start + "long-name.vld\" cannot be imported because it holds a file whose name is longer than "
                           "this system allows: \"" + std::string(60, 'b') + "\xE2\x80\xA6\"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.archive), c.refusal);

    // One whose data fails its check while it is unpacked names the file.
    std::string noise(200000, '\0');
    unsigned state = 7;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    WriteTextFile(stage + "/Lower210524000000-00.ply", noise);
    const std::string damaged = temp.Path("damaged.vld");
    Run7za(stage, {"a", "-t7z", "-mx0", damaged, "Small.INI", "Lower210524000000-00.ply"});
    std::string bytes = ReadTextFile(damaged);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0xFF);
    WriteTextFile(damaged, bytes);
    TempDirectory work;
    EXPECT_EQ(ThrownText([&] { ExtractPatientArchiveChecked(damaged, work.GetPath(), nullptr, ArchiveUse::View); }),
              start + "damaged.vld\" cannot be opened because it could not be unpacked: the data of "
                      "\"Lower210524000000-00.ply\" is damaged.");
    EXPECT_TRUE(NamesIn(outside).empty());
}

TEST_F(HostileArchives, PasswordProtectedArchivesSaySoWithoutWaitingForAPassword)
{
    const std::string contents = temp.Path("contents.vld");
    Run7za(stage, {"a", "-t7z", "-pSecret", contents, "Upper210524000000-00.ply"});
    const std::string headers = temp.Path("headers.vld");
    Run7za(stage, {"a", "-t7z", "-pSecret", "-mhe=on", headers, "Upper210524000000-00.ply"});

    // Only the contents encrypted (the names readable), and the names too.
    EXPECT_EQ(Refusal(contents), "vcl:The patient archive \"contents.vld\" cannot be imported because its contents "
                                 "are encrypted with a password.");
    EXPECT_EQ(Refusal(headers), "vcl:The patient archive \"headers.vld\" cannot be imported because its contents "
                                "are encrypted with a password.");
    TempDirectory work;
    EXPECT_EQ(ThrownText([&] { ExtractPatientArchiveChecked(contents, work.GetPath(), nullptr, ArchiveUse::View); }),
              "vcl:The patient archive \"contents.vld\" cannot be opened because its contents are encrypted with a "
              "password.");
    EXPECT_TRUE(NamesIn(outside).empty());
}

// An archive that carries the store's own work files (a journal with what a
// recovery would carry out, a staging folder, a temporary file) is refused
// whole, naming the member, wherever in the archive it lies; nothing of it
// is unpacked.
TEST_F(HostileArchives, TheStoresOwnWorkNamesAreNeverUnpacked)
{
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    const std::string staging = ".KOBLEX-{1A2B3C4D-0000-4000-8000-00000000000A}";
    temp.Folder("stage/" + staging);
    WriteTextFile(stage + "/" + staging + "/0.ply", "ply\n");
    WriteTextFile(stage + "/.KOBLEX-Journal", "VLD patient folder journal 1\nremove\tFile.INI\t0.gone\n");
    temp.Folder("stage/sub");
    WriteTextFile(stage + "/sub/.KOBLEX-Journal", "x");
    WriteTextFile(stage + "/.Upper210524000000-00.ply.~Ab12Cd.tmp", "x");

    const struct {
        const char* archive;
        std::string member; // added beside File.INI and the model
        std::string named;
    } cases[] = {
        {"journal.vld", ".KOBLEX-Journal", ".KOBLEX-Journal"},
        {"staging.vld", staging, staging},
        {"nested.vld", "sub", "sub/.KOBLEX-Journal"},
        {"temporary.vld", ".Upper210524000000-00.ply.~Ab12Cd.tmp", ".Upper210524000000-00.ply.~Ab12Cd.tmp"},
    };
    for (const auto& c : cases) {
        const std::string archive = temp.Path(c.archive);
        Run7za(stage, {"a", "-t7z", archive, "File.INI", "Upper210524000000-00.ply", c.member});
        EXPECT_EQ(Refusal(archive), std::string("vcl:The patient archive \"") + c.archive +
                                        "\" cannot be imported because it holds a name that this program keeps for "
                                        "its own work files: \"" + c.named + "\".");
    }
    // Had 7za unpacked one anyway, the check of what it wrote refuses it.
    const std::string unpacked = temp.Folder("unpacked");
    WriteTextFile(unpacked + "/File.INI", "x");
    WriteTextFile(unpacked + "/.KOBLEX-Journal", "x");
    EXPECT_EQ(ThrownText([&] { CheckExtractedDirectory(unpacked, "a.vld", ArchiveUse::View); }),
              "vcl:The patient archive \"a.vld\" cannot be opened because it holds a name that this program keeps "
              "for its own work files: \".KOBLEX-Journal\".");
}

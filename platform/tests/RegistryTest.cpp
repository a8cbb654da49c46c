/*
 * Tests Registry, a store of keys and typed values kept in a file per hive (or in a file named to
 * the constructor). Key paths use backslashes and may start from the root or from the open key,
 * and key and value names match without case. Reads and writes report failures as
 * vcl::ERegistryException. The tests cover whole-key replacement and merging writes, and two
 * processes writing one store. They also check how stored text is parsed, how InspectRegistryStore
 * classes a store file, the ".unreadable" copies kept before a damaged store is rewritten, and
 * SettingsStoreNoticeText. Each test creates a TestHome before using any store.
 */
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/SettingsStoreNotice.h"
#include "platform/VclExceptions.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(Registry, TypedValuesRoundTripWithoutCase)
{
    TestHome home;
    Registry reg(RegistryHive::LocalMachine);
    // The key does not exist yet, so a read-only open fails; OpenKey with true creates the whole
    // chain.
    ASSERT_FALSE(reg.OpenKeyReadOnly("Software\\Fennimore Video\\Calyxa3D"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Fennimore Video\\Calyxa3D\\MRU\\SeriesNames", true));
    // The quote, newline and backslash must each survive the stored text unchanged.
    reg.WriteString("0", "Upper \"jaw\"\nline 2\\x");
    reg.WriteInteger("MaxTextureSizeExponent", -12);
    const unsigned char bytes[] = {0, 1, 0xFF, 0x7F};
    reg.WriteBinaryData("Blob", bytes, sizeof bytes);
    reg.WriteDateTime("GPUBlacklistCheckDate", 44340.5);
    reg.WriteString("Name", "first");
    reg.WriteString("NAME", "second"); // same value, stored spelling kept
    reg.CloseKey();

    Registry other(RegistryHive::LocalMachine);
    // Every part of the path is spelled differently from the write. CurrentPath still returns the
    // spelling the key was created with.
    ASSERT_TRUE(other.OpenKeyReadOnly("software\\FENNIMORE VIDEO\\calyxa3d\\mru\\seriesnames"));
    EXPECT_EQ(other.CurrentPath(), "Software\\Fennimore Video\\Calyxa3D\\MRU\\SeriesNames");
    EXPECT_EQ(other.ReadString("0"), "Upper \"jaw\"\nline 2\\x");
    EXPECT_EQ(other.ReadInteger("maxtexturesizeexponent"), -12);
    EXPECT_EQ(other.ReadBinary("BLOB"), std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
    unsigned char small[2];
    // The 2-byte buffer is smaller than the 4 stored bytes, so the read throws rather than cutting
    // the data short.
    EXPECT_THROW(other.ReadBinaryData("Blob", small, sizeof small), vcl::ERegistryException);
    EXPECT_EQ(other.ReadDateTime("GPUBlacklistCheckDate"), 44340.5);
    // Names come back in the order first written. "Name" keeps its first spelling though "NAME"
    // replaced its data.
    EXPECT_EQ(other.GetValueNames(),
              (std::vector<std::string>{"0", "MaxTextureSizeExponent", "Blob", "GPUBlacklistCheckDate", "Name"}));
    EXPECT_EQ(other.ReadString("name"), "second");

    // Missing values and wrong types, as the class library reports them.
    EXPECT_EQ(other.ReadString("missing"), "");
    // A missing value reads as "" or 0 bytes here, while ReadInteger on it throws.
    EXPECT_EQ(other.ReadBinaryData("missing", small, sizeof small), 0);
    try {
        other.ReadInteger("missing");
        FAIL();
    } catch (const vcl::ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to get data for 'missing'");
    }
    try {
        other.ReadString("MaxTextureSizeExponent");
        FAIL();
    } catch (const vcl::ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'MaxTextureSizeExponent'");
    }
    // The value named "0" holds a string, so reading it as an integer fails on type.
    EXPECT_THROW(other.ReadInteger("0"), vcl::ERegistryException);

    // The hives are separate files.
    Registry user;
    // The key written through the LocalMachine hive is not seen by a default-constructed Registry.
    EXPECT_FALSE(user.KeyExists("Software\\Fennimore Video"));
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\fennimore video"));
}

TEST(Registry, KeysNestAndDeleteWithTheirSubKeys)
{
    TestHome home;
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A", true));
    // A path without a leading backslash is taken below the open key; one with it starts from the
    // root.
    ASSERT_TRUE(reg.OpenKey("Child1", true)); // relative to the open key
    reg.WriteString("v", "1");
    ASSERT_TRUE(reg.OpenKey("\\Software\\A\\Child2\\Deep", true));
    ASSERT_TRUE(reg.OpenKey("\\software\\a", false));
    // Child2 is listed because creating Child2\Deep made it as an intermediate key.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Child1", "Child2"}));

    // The relative, differently cased name finds Child2 and removes Deep with it. A second delete
    // returns false because the key is gone.
    EXPECT_TRUE(reg.DeleteKey("child2"));
    EXPECT_FALSE(reg.DeleteKey("child2"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\A\\Child2\\Deep"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\A\\Child1"));

    // Deleting then re-creating a key leaves it present and empty.
    reg.CloseKey();
    // After CloseKey, the same relative form is taken from the root.
    EXPECT_TRUE(reg.DeleteKey("Software\\A\\Child1"));
    ASSERT_TRUE(reg.OpenKey("Software\\A\\Child1", true));
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_TRUE(reg.KeyExists("\\Software\\A\\Child1"));

    EXPECT_TRUE(reg.DeleteValue("nothing") == false);
    reg.WriteString("x", "1");
    // Value names also match without case on delete.
    EXPECT_TRUE(reg.DeleteValue("X"));
    EXPECT_FALSE(reg.ValueExists("x"));
}

// ReplaceStringValues drops "2", turns "1" from an integer into a string, and leaves the other key
// alone.
TEST(Registry, ReplacingAllValuesIsOneWrite)
{
    TestHome home;
    Registry reg(RegistryHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\List", true));
    reg.WriteString("0", "old");
    reg.WriteInteger("1", 7);
    reg.WriteString("2", "stale");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other", true));
    reg.WriteString("x", "kept");

    ASSERT_TRUE(reg.OpenKey("\\Software\\List", true));
    reg.ReplaceStringValues({{"0", "new"}, {"1", "second"}});
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(reg.ReadString("1"), "second");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Other"));
    EXPECT_EQ(reg.ReadString("x"), "kept");

    // A store that cannot be written keeps every old value.
    ASSERT_TRUE(reg.OpenKey("\\Software\\List", true));
    // A directory at the hive's ".lock" path makes the write fail. The names and values read
    // afterwards must still be the old ones.
    const std::string lock = RegistryHiveFile(RegistryHive::LocalMachine) + ".lock";
    ::unlink(lock.c_str());
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    EXPECT_THROW(reg.ReplaceStringValues({{"0", "lost"}}), vcl::ERegistryException);
    ::rmdir(lock.c_str());
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(reg.ReadString("0"), "new");
}

TEST(Registry, WritingSeveralValuesKeepsTheOthers)
{
    TestHome home;
    Registry reg(RegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Channel", true));
    reg.WriteString("Command3D", "Reload");
    reg.WriteString("Command", "Open");
    // "Command" is updated in its place, "ImportFile" is added at the end, and "Command3D" is
    // untouched.
    reg.WriteStringValues({{"Command", "Import"}, {"ImportFile", "/a.vld"}});
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Command3D", "Command", "ImportFile"}));
    EXPECT_EQ(reg.ReadString("Command3D"), "Reload");
    EXPECT_EQ(reg.ReadString("Command"), "Import");
    EXPECT_EQ(reg.ReadString("ImportFile"), "/a.vld");
}

TEST(Registry, TwoProcessesWritingLoseNothing)
{
    TestHome home;
    // The key is created before the children start, so both open an existing key.
    Registry(RegistryHive::CurrentUser).OpenKey("Software\\Shared", true);
    constexpr int kPerProcess = 40;
    // Each of the two children writes 40 distinct names into the same key. Finding 80 names
    // afterwards shows no write lost another's.
    EXPECT_TRUE(RunInChildProcesses(2, [&](int c) {
        Registry reg;
        reg.OpenKey("Software\\Shared", true);
        for (int i = 0; i < kPerProcess; ++i)
            reg.WriteInteger("p" + std::to_string(c) + "-" + std::to_string(i), i);
    }));
    Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Shared"));
    EXPECT_EQ(reg.GetValueNames().size(), 2u * kPerProcess);
    EXPECT_EQ(reg.ReadInteger("p1-39"), 39);
}

TEST(Registry, UnwritableStoreOpensButWritesFail)
{
    TestHome home;
    // The config home is a plain file: nothing can be made below it, also not by root.
    std::ofstream(home.Path("blocked")) << "x";
    ::setenv("XDG_CONFIG_HOME", home.Path("blocked").c_str(), 1);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Fennimore Video\\CXD", true));
    EXPECT_EQ(reg.ReadString("GPUBlacklistCheckDate"), "");
    try {
        reg.WriteDateTime("GPUBlacklistCheckDate", 1.0);
        FAIL();
    } catch (const vcl::ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'GPUBlacklistCheckDate'");
    }
    EXPECT_FALSE(reg.DeleteKey("\\Software"));
}

TEST(Registry, MalformedLinesAreSkipped)
{
    TestHome home;
    const std::string file = home.Path("store.reg");
    // Only lines that parse survive: the text before any key, a dword that is not a number, hex
    // with a non-hex digit and an unterminated string are dropped.
    WriteFileAtomically(file, "VLD Registry 1\r\n"
                              "garbage before any key\r\n"
                              "[Software\\X]\r\n"
                              "\"good\"=dword:5\r\n"
                              "\"bad\"=dword:five\r\n"
                              "\"bin\"=hex:0g\r\n"
                              "\"s\"=\"unterminated\r\n"
                              "\"t\"=\"fine\"\r\n");
    // Given a file path, the Registry uses that file instead of a hive's.
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\X"));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"good", "t"}));
    EXPECT_EQ(reg.ReadInteger("good"), 5);
    EXPECT_EQ(reg.ReadString("t"), "fine");
}

// A store is read in the encodings "CX.ini" is read in; one that cannot be
// read in full is kept, as it was, under its aside name before its next
// write, and the write keeps every value that could be read.
TEST(Registry, AStoreIsNeverWrittenOverWithLessThanItHolds)
{
    // The text is ASCII, so the UTF-16 form widens each byte and stores it low byte first after
    // the FF FE mark.
    const std::string text = "VLD Registry 1\r\n[Software\\X]\r\n\"Hint\"=\"3.5\"\r\n\"Folder\"=\"/home/ann/scans\"\r\n";
    std::u16string wide;
    for (const char c : text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : wide)
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    struct Case {
        const char* what;
        std::string bytes;
        RegistryStoreState::Kind kind;
        bool valuesKept; // Hint and Folder read before and after the write
    };
    // A broken line or another header ("VLD Registry 1\r\n" is the 16 characters replaced) makes a
    // store Damaged, yet its good values still load. 5u << 20 bytes of 0x01 make it TooLarge, and
    // nothing is read from it.
    const Case cases[] = {
        {"UTF-8", text, RegistryStoreState::Kind::Readable, true},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, RegistryStoreState::Kind::Readable, true},
        {"UTF-16 LE with BOM", utf16, RegistryStoreState::Kind::Readable, true},
        {"a broken line", text + "\"Cut\"=dwo\r\n", RegistryStoreState::Kind::Damaged, true},
        {"an exported .reg", "Windows Registry Editor Version 5.00\r\n" + text.substr(16),
         RegistryStoreState::Kind::Damaged, true},
        {"junk", std::string(5u << 20, '\x01'), RegistryStoreState::Kind::TooLarge, false},
    };
    for (const Case& c : cases) {
        TestHome home;
        const std::string file = home.Path("store.reg");
        WriteFileAtomically(file, c.bytes);
        EXPECT_EQ(InspectRegistryStore(file).kind, c.kind) << c.what;
        Registry reg(file);
        ASSERT_TRUE(reg.OpenKey("Software\\X", true)) << c.what;
        EXPECT_EQ(reg.ReadString("Hint"), c.valuesKept ? "3.5" : "") << c.what;
        // This first write rewrites the store, which must then inspect as Readable. A Damaged or
        // TooLarge original must be found, byte for byte, in file + ".unreadable".
        reg.WriteString("Other", "new");
        EXPECT_EQ(reg.ReadString("Hint"), c.valuesKept ? "3.5" : "") << c.what;
        EXPECT_EQ(reg.ReadString("Folder"), c.valuesKept ? "/home/ann/scans" : "") << c.what;
        EXPECT_EQ(reg.ReadString("Other"), "new") << c.what;
        EXPECT_EQ(InspectRegistryStore(file).kind, RegistryStoreState::Kind::Readable) << c.what;
        std::string aside;
        const bool keptAside = ReadWholeFile(file + ".unreadable", aside);
        const bool damaged = c.kind == RegistryStoreState::Kind::Damaged || c.kind == RegistryStoreState::Kind::TooLarge;
        EXPECT_EQ(keptAside, damaged) << c.what;
        if (damaged)
            EXPECT_EQ(aside, c.bytes) << c.what;
    }
}

// The second aside copy gets "-2" appended instead of replacing the first.
TEST(Registry, ADamagedStoreKeptAsideTwiceKeepsBothCopies)
{
    TestHome home;
    const std::string file = home.Path("store.reg");
    for (const char* junk : {"first junk", "second junk"}) {
        // "[K]" followed by a line that is no value makes the store Damaged each time.
        WriteFileAtomically(file, std::string("[K]\r\n") + junk + "\r\n");
        Registry reg(file);
        reg.OpenKey("K", true);
        reg.WriteInteger("n", 1);
    }
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(file + ".unreadable", first));
    ASSERT_TRUE(ReadWholeFile(file + ".unreadable-2", second));
    EXPECT_EQ(first, "[K]\r\nfirst junk\r\n");
    EXPECT_EQ(second, "[K]\r\nsecond junk\r\n");
}

// A store that cannot be read at all is left as it is: its values are not
// known, so a write would replace them with nothing.
TEST(Registry, AStoreThatCannotBeReadIsLeftAsItIs)
{
    TestHome home;
    const std::string file = home.Path("store.reg");
    ::mkdir(file.c_str(), 0755);
    EXPECT_EQ(InspectRegistryStore(file).kind, RegistryStoreState::Kind::Unreadable);
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey("Software\\X", true));
    EXPECT_THROW(reg.WriteString("Hint", "2"), vcl::ERegistryException);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A store that is a link to a file that is not there (a shared store not
// reachable now) is no new workstation's: it reads as unreadable, by name,
// writes fail, and the link stays a link; its target is never made.
TEST(Registry, AStoreLinkedToAMissingFileIsRefusedAndStaysALink)
{
    // The folder exists, so only the link's target file is absent.
    TestHome home;
    const std::string shared = home.Path("practice/registry-machine.reg");
    ::mkdir(home.Path("practice").c_str(), 0755);
    const std::string file = home.Path("store.reg");
    ASSERT_EQ(::symlink(shared.c_str(), file.c_str()), 0);
    const RegistryStoreState state = InspectRegistryStore(file);
    EXPECT_EQ(state.kind, RegistryStoreState::Kind::Unreadable);
    EXPECT_EQ(state.error, "it is a link to a file that is not there");
    EXPECT_EQ(SettingsStoreNoticeText(file), "The settings file \"" + file +
                                                 "\" cannot be read (it is a link to a file that is not there).  The "
                                                 "programs use their default settings and save none there until it "
                                                 "can be read.");
    Registry reg(file);
    ASSERT_TRUE(reg.OpenKey("Software\\X", true));
    EXPECT_THROW(reg.WriteInteger("DataPathConfigured", 1), vcl::ERegistryException);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The failed write did not create the target.
    EXPECT_NE(::access(shared.c_str(), F_OK), 0);
}

// The size of a store too large to read is said as it is, never rounded up.
TEST(Registry, ATooLargeStoreIsSaidWithItsSizeAsItIs)
{
    TestHome home;
    const std::string file = home.Path("store.reg");
    // 5 MiB + 1 byte is said as 5.0, 5.5 MiB as 5.5, and 6 MiB − 1 byte as 5.9, so tenths are cut,
    // never rounded up, and "MB" counts 1 << 20 bytes.
    const struct {
        long long bytes;
        const char* said;
    } cases[] = {
        {(5LL << 20) + 1, "(5.0 MB)"},
        {(5LL << 20) + (1 << 19), "(5.5 MB)"},
        {(6LL << 20) - 1, "(5.9 MB)"},
    };
    for (const auto& c : cases) {
        WriteFileAtomically(file, std::string(static_cast<size_t>(c.bytes), '\x01'));
        const std::string text = SettingsStoreNoticeText(file);
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
    }
}

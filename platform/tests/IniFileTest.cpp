#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>

using namespace platform;

namespace {

std::string Read(const std::string& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes)
{
    WriteFileAtomically(path, bytes);
}

} // namespace

TEST(IniFile, LooksUpWithoutCaseAndKeepsEveryOtherLine)
{
    TestHome home;
    const std::string path = home.Path("File.INI");
    Write(path, "; patient file\n"
                "[Patient]\n"
                "ID No.=  1234  \n"
                "Unknown=kept\n"
                "Name=\"Doe, Jane\"\n"
                "\n"
                "[Other]\n"
                "x=1\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("PATIENT", "id no.", ""), "1234");
    EXPECT_EQ(ini.ReadString("patient", "NAME", ""), "Doe, Jane");
    EXPECT_EQ(ini.ReadString("Patient", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Nope", "x", "def"), "def");

    ini.WriteString("patient", "id NO.", "99");   // existing key: spelling and place kept
    ini.WriteString("PATIENT", "Addr. 1", "Main St. 5"); // new key: end of its section
    ini.WriteString("New", "K", "v");              // new section: end of file
    EXPECT_EQ(Read(path), "; patient file\r\n"
                          "[Patient]\r\n"
                          "ID No.=99\r\n"
                          "Unknown=kept\r\n"
                          "Name=\"Doe, Jane\"\r\n"
                          "Addr. 1=Main St. 5\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "x=1\r\n"
                          "[New]\r\n"
                          "K=v\r\n");
    EXPECT_EQ(ini.ReadSection("Patient"), (std::vector<std::string>{"ID No.", "Unknown", "Name", "Addr. 1"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Patient", "Other", "New"}));
    EXPECT_EQ(ini.ReadSectionValues("other"), (std::vector<std::string>{"x=1"}));
    EXPECT_TRUE(ini.ValueExists("PATIENT", "addr. 1"));
    EXPECT_FALSE(ini.ValueExists("Patient", "Addr"));

    ini.DeleteKey("Patient", "UNKNOWN");
    ini.EraseSection("other");
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_EQ(Read(path), "; patient file\r\n[Patient]\r\nID No.=99\r\nName=\"Doe, Jane\"\r\n"
                          "Addr. 1=Main St. 5\r\n\r\n[New]\r\nK=v\r\n");
}

// A load of many keys reads the file once: an object answers from what it
// read, while each of its writes reads the file again, reaches the disk at
// once, and is what its later reads see.
TEST(IniFile, ReadsItsFileOnceAndEachWriteReachesTheDiskAtOnce)
{
    TestHome home;
    const std::string path = home.Path("File.INI");
    // One line far longer than any real one, between ordinary keys.
    const std::string note(20 << 20, 'n');
    Write(path, "[SectionPatientInfo]\r\nID No.=1\r\nNote=" + note + "\r\nFirst Name=Ann\r\n[Other]\r\nx=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("SectionPatientInfo", "ID No.", ""), "1");

    // Another program writes meanwhile: the load goes on with what it read.
    Write(path, "[SectionPatientInfo]\r\nID No.=2\r\nFirst Name=Bea\r\n");
    EXPECT_EQ(ini.ReadString("sectionpatientinfo", "FIRST NAME", ""), "Ann");
    EXPECT_EQ(ini.ReadString("SectionPatientInfo", "Note", ""), note);
    EXPECT_EQ(ini.ReadSection("SectionPatientInfo"), (std::vector<std::string>{"ID No.", "Note", "First Name"}));
    EXPECT_TRUE(ini.ValueExists("Other", "X"));
    EXPECT_EQ(IniFile(path).ReadString("SectionPatientInfo", "First Name", ""), "Bea");

    // A write changes the file as it is now, at once.
    ini.WriteString("SectionPatientInfo", "Last Name", "Lee");
    EXPECT_EQ(Read(path), "[SectionPatientInfo]\r\nID No.=2\r\nFirst Name=Bea\r\nLast Name=Lee\r\n");
    EXPECT_EQ(ini.ReadString("SectionPatientInfo", "First Name", ""), "Bea");
    EXPECT_FALSE(ini.SectionExists("Other"));
}

TEST(IniFile, TypedValues)
{
    TestHome home;
    IniFile ini(home.Path("CX.ini"));
    ini.WriteBool("Main", "AutoID", true);
    ini.WriteBool("Main", "Off", false);
    ini.WriteInteger("Main", "ShowAnalysis", 2);
    ini.WriteFloat("Main", "Scale", 0.1);
    ini.WriteString("Main", "Hex", "0x1F");
    ini.WriteString("Main", "Text", "abc");
    EXPECT_EQ(Read(home.Path("CX.ini")), "[Main]\r\nAutoID=1\r\nOff=0\r\nShowAnalysis=2\r\nScale=0.1\r\n"
                                         "Hex=0x1F\r\nText=abc\r\n");
    EXPECT_TRUE(ini.ReadBool("Main", "AutoID", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));
    EXPECT_TRUE(ini.ReadBool("Main", "Text", true)); // not a number: the default
    EXPECT_EQ(ini.ReadInteger("Main", "ShowAnalysis", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Main", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Text", 7), 7);
    EXPECT_EQ(ini.ReadFloat("Main", "Scale", 0), 0.1);
    EXPECT_EQ(ini.ReadFloat("Main", "Text", 1.5), 1.5);
    EXPECT_EQ(ini.ReadString("Main", "Missing", "#4"), "#4");
}

TEST(IniFile, ReadsWindows1252AndAnyLineEnd)
{
    TestHome home;
    const std::string path = home.Path("old.ini");
    Write(path, "[Patient]\rName=M\xFCller\r\nCity=K\xF6ln\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Patient", "Name", ""), "M\xC3\xBCller");
    EXPECT_EQ(ini.ReadString("Patient", "City", ""), "K\xC3\xB6ln");
    ini.WriteString("Patient", "City", "Z\xC3\xBCrich");
    EXPECT_EQ(Read(path), "[Patient]\r\nName=M\xC3\xBCller\r\nCity=Z\xC3\xBCrich\r\n");
}

TEST(IniFile, ChangesMadeOnADocumentGiveTheBytesOfTheSameChangesOnTheFile)
{
    // Many values written at once (a patient's whole record) reach the disk
    // in one write: the document gives the same bytes the file gets when
    // each change is written to it at once, and no file is touched meanwhile.
    const struct {
        const char* what;
        std::string before;
    } cases[] = {
        {"no file", ""},
        {"Windows-1252 with bare line ends", "[Patient]\rName=M\xFCller\nCity=K\xF6ln\n"},
        {"a byte-order mark, other sections, comments", "\xEF\xBB\xBF; kept\r\n[Other]\r\nx=1\r\n[PATIENT]\r\n"
                                                          "gender=0\r\nBirth Date=1/2/2003\r\nKeep=me\r\n\r\n"},
    };
    const auto change = [](IniFile& ini) {
        ini.WriteString("Patient", "Name", "Lee");
        ini.WriteInteger("Patient", "Gender", 1);
        ini.DeleteKey("Patient", "Birth Date");
        ini.WriteBool("Patient", "Flag", true);
        ini.EraseSection("Other");
        ini.WriteFloat("New", "Scale", 1.5);
        ini.WriteString("New", "Scale", ini.ReadString("New", "Scale", "") + "0");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome home;
        const std::string onDisk = home.Path("File.INI");
        const std::string inMemory = home.Path("Memory.INI");
        if (!c.before.empty()) {
            Write(onDisk, c.before);
            Write(inMemory, c.before);
        }
        IniFile file(onDisk);
        change(file);

        IniDocument document = c.before.empty() ? IniDocument() : IniDocument::Parse(c.before);
        IniFile memory(inMemory, document);
        change(memory);
        EXPECT_EQ(Read(inMemory), c.before) << "the file is not written";
        EXPECT_EQ(document.Serialise(), Read(onDisk));
        EXPECT_EQ(memory.ReadString("New", "Scale", ""), "1.50");
    }
}

TEST(IniFile, RefusesTextsThatWouldBreakTheFile)
{
    TestHome home;
    IniFile ini(home.Path("x.ini"));
    ini.WriteString("S", "a", "1");
    EXPECT_THROW(ini.WriteString("S", "b", "1\r\n[Injected]"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "b=c", "1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("S]", "b", "1"), vcl::EIniFileException);
    EXPECT_EQ(Read(home.Path("x.ini")), "[S]\r\na=1\r\n");
}

TEST(IniFile, FailedWriteThrowsAndKeepsTheOldFile)
{
    TestHome home;
    const std::string path = home.Path("CX.ini");
    Write(path, "[Main]\r\nDataPath=/old/\r\n");
    IniFile ini(path);

    // A missing folder cannot take the temporary file.
    IniFile nowhere(home.Path("missing/CX.ini"));
    EXPECT_THROW(nowhere.WriteString("Main", "A", "1"), vcl::EIniFileException);

    // A full disk, simulated with a file-size limit in a child process: the
    // write fails midway and the old file must survive whole.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ini.WriteString("Main", "Big", std::string(4096, 'x'));
        } catch (const vcl::EIniFileException& e) {
            ::_exit(e.Message() == "Unable to write to " + path ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(path), "[Main]\r\nDataPath=/old/\r\n");
    EXPECT_EQ(ini.ReadString("Main", "DataPath", ""), "/old/");
}

TEST(IniFile, TwoProcessesWritingLoseNothing)
{
    TestHome home;
    const std::string path = home.Path("CX.ini");
    constexpr int kPerProcess = 15;
    EXPECT_TRUE(RunInChildProcesses(2, [&](int c) {
        IniFile ini(path);
        for (int i = 0; i < kPerProcess; ++i)
            ini.WriteInteger("Main", "p" + std::to_string(c) + "-" + std::to_string(i), i);
    }));
    EXPECT_EQ(IniFile(path).ReadSection("Main").size(), 2u * kPerProcess);
}

// Settings files that are links to one shared file are written there: their
// writers take turns on that file's folder, not each on the folder of its link.
TEST(IniFolderLock, ALinkIsLockedWhereItsFileIs)
{
    TestHome home;
    for (const char* folder : {"practice", "one", "two"})
        ::mkdir(home.Path(folder).c_str(), 0755);
    const std::string shared = home.Path("practice/CX.ini");
    Write(shared, "[Main]\r\n");
    for (const char* link : {"one/CX.ini", "two/CX.ini"})
        ASSERT_EQ(::symlink(shared.c_str(), home.Path(link).c_str()), 0);
    const platform::IniFolderLock first(home.Path("one/CX.ini"), 0);
    ASSERT_TRUE(first.Held());
    const platform::IniFolderLock second(home.Path("two/CX.ini"), 300);
    EXPECT_FALSE(second.Held());
    std::string me = Read("/proc/self/comm");
    me.erase(me.find_last_not_of('\n') + 1);
    EXPECT_EQ(platform::IniFolderLockHolder(home.Path("two/CX.ini")),
              me + " (process " + std::to_string(::getpid()) + ")");
    // A file of its own in the link's folder is another folder's.
    Write(home.Path("one/other.ini"), "[Main]\r\n");
    EXPECT_TRUE(platform::IniFolderLock(home.Path("one/other.ini"), 0).Held());
}

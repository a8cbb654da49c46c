// The settings stores as vld3d meets them at its start: a store saved in
// another encoding is read, one it cannot read in full is said once by name
// and never replaced with defaults, and the data path "CX.ini" names is not
// asked for again because of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "App3dTestSupport.h"
#include "Vld3dProcess.h"
#include "StoreTestSupport.h"
#include "general/Cx3dtavrimo.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/tests/TestHome.h"

namespace fs = std::filesystem;

namespace {

const char* const Caption = "VLD Model Conversion Utility";

std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii)
        out += {c, '\0'};
    return out;
}

class SettingsStoreProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        patients = home.Root() + "/patients/";
        fs::create_directories(patients);
        app3dtest::SetDataPath(patients);
        boxes = home.Path("boxes.log");
        fs::create_directories(fs::path(Machine()).parent_path());
        fs::create_directories(fs::path(User()).parent_path());
    }
    static std::string Machine() { return platform::RegistryHiveFile(platform::RegistryHive::LocalMachine); }
    static std::string User() { return platform::RegistryHiveFile(platform::RegistryHive::CurrentUser); }
    std::string Log() const { return home.Root() + "/state/Calyxa 3D/vld3d.log"; }

    TestHome home;
    PrivateTemp temp;
    std::string patients;
    std::string boxes;
};

const std::string MachineText = "VLD Registry 1\r\n[Software\\Fennimore Video\\Calyxa3D]\r\n"
                                "\"DataPathConfigured\"=dword:1\r\n\"ApplicationHoverHintDuration\"=\"3.5\"\r\n";
const std::string UserText = "VLD Registry 1\r\n[Software\\Fennimore Video\\CXD\\Recent]\r\n"
                             "\"Series1\"=\"Final 5/24/2021\"\r\n";

// A start that ends at its command line (past the data path question): what
// it says, and what it leaves of the stores.
TEST_F(SettingsStoreProgramTest, AStoreThatCannotBeReadInFullIsSaidByNameAndKept)
{
    struct Case {
        const char* what;
        std::string machine, user;
        std::vector<std::string> named; // the files said to be unreadable, in order
    };
    const std::string junk = "\x01\x02\x03 not a setting \xFE\r\n";
    const Case cases[] = {
        {"UTF-16 stores", Utf16(MachineText), Utf16(UserText), {}},
        {"a broken line in the machine-wide store", junk + MachineText, UserText, {Machine()}},
        {"a broken line in the user's store", MachineText, UserText + junk, {User()}},
        {"both all junk", junk, junk, {Machine(), User()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& aside : {Machine() + ".unreadable", User() + ".unreadable", boxes, Log()})
            fs::remove(aside);
        platform::WriteFileAtomically(Machine(), c.machine);
        platform::WriteFileAtomically(User(), c.user);
        ASSERT_TRUE(vld3dtest::RunVld3d(VLD3D_PROGRAM, {"-DX"}, boxes));

        // Said once each, by name, and no data path asked for: "CX.ini" names one that is there.
        const std::vector<std::string> said = vld3dtest::Lines(boxes);
        ASSERT_EQ(said.size(), c.named.size() + 1) << ReadTextFile(boxes);
        EXPECT_EQ(said.back(), std::string(Caption) + "\tError\tOK\tInvalid command line.");
        for (size_t i = 0; i < c.named.size(); ++i) {
            EXPECT_EQ(said[i].rfind(std::string(Caption) + "\tWarning\tOK\tThe settings file \"" + c.named[i] +
                                        "\" could not be read in full",
                                    0),
                      0u)
                << said[i];
            EXPECT_NE(ReadTextFile(Log()).find("Warning: The settings file \"" + c.named[i] + "\""),
                      std::string::npos)
                << ReadTextFile(Log());
        }
        // Whatever the start wrote, the values each store held are still read,
        // and a store not read in full keeps every byte, in place or aside.
        platform::Registry machine(platform::RegistryHive::LocalMachine), user;
        const bool machineHeld = c.machine != junk, userHeld = c.user != junk;
        if (machineHeld) {
            ASSERT_TRUE(machine.OpenKeyReadOnly(ProductSettingsKey));
            EXPECT_EQ(machine.ReadString("ApplicationHoverHintDuration"), "3.5");
        }
        if (userHeld) {
            ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Fennimore Video\\CXD\\Recent"));
            EXPECT_EQ(user.ReadString("Series1"), "Final 5/24/2021");
        }
        for (const std::string& file : c.named) {
            const std::string bytes = file == Machine() ? c.machine : c.user;
            EXPECT_TRUE(ReadTextFile(file) == bytes || ReadTextFile(file + ".unreadable") == bytes) << file;
        }
    }
}

// Configure's OK on a store it could not read in full: the store is kept
// aside as it was, and the new one holds what could be read, the data path
// flag, and no default of a value the dialog never read.
TEST_F(SettingsStoreProgramTest, ConfigureKeepsADamagedStoreAsideAndWritesNoDefaults)
{
    const std::string damaged = MachineText + "\"AndrewsPowerPointMode\"=\"Ye\r\n";
    platform::WriteFileAtomically(Machine(), damaged);
    ScopedEnv clicks("VLD_TEST_CLICKS", "OptionsDialog.OKButton");
    ASSERT_TRUE(vld3dtest::RunVld3d(VLD3D_PROGRAM, {"-CONFIG"}, boxes));
    EXPECT_EQ(ReadTextFile(Machine() + ".unreadable"), damaged);
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKeyReadOnly(ProductSettingsKey));
    EXPECT_EQ(registry.ReadInteger("DataPathConfigured"), 1);
    EXPECT_EQ(registry.ReadString("ApplicationHoverHintDuration"), "3.5");
    for (const char* never : {"AndrewsElementIDecimalPlaces", "AndrewsPowerPointMode", "AndrewsValuesForce"})
        EXPECT_FALSE(registry.ValueExists(never)) << never;
    EXPECT_EQ(vld3dtest::Lines(boxes).size(), 1u) << ReadTextFile(boxes);
}

// The machine-wide store a link to a shared file, damaged there: the damaged
// bytes are kept beside the link as a plain file, the link stays, and the
// store is written through it into the shared file.
TEST_F(SettingsStoreProgramTest, ADamagedSharedStoreBehindALinkIsKeptAsAPlainFile)
{
    const std::string shared = home.Root() + "/practice/registry-machine.reg";
    fs::create_directories(fs::path(shared).parent_path());
    const std::string damaged = MachineText + "\"AndrewsPowerPointMode\"=\"Ye\r\n";
    platform::WriteFileAtomically(shared, damaged);
    fs::remove(Machine());
    fs::create_symlink(shared, Machine());
    ScopedEnv clicks("VLD_TEST_CLICKS", "OptionsDialog.OKButton");
    ASSERT_TRUE(vld3dtest::RunVld3d(VLD3D_PROGRAM, {"-CONFIG"}, boxes));
    EXPECT_FALSE(fs::is_symlink(Machine() + ".unreadable"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Machine() + ".unreadable")));
    EXPECT_EQ(ReadTextFile(Machine() + ".unreadable"), damaged);
    EXPECT_TRUE(fs::is_symlink(Machine()));
    EXPECT_EQ(fs::read_symlink(Machine()), fs::path(shared));
    EXPECT_EQ(ReadTextFile(shared).find("\"AndrewsPowerPointMode\"=\"Ye\r\n"), std::string::npos);
    platform::Registry registry(shared);
    ASSERT_TRUE(registry.OpenKeyReadOnly(ProductSettingsKey));
    EXPECT_EQ(registry.ReadInteger("DataPathConfigured"), 1);
    EXPECT_EQ(registry.ReadString("ApplicationHoverHintDuration"), "3.5");
}

// A store vld3d cannot read at all stays as it is, and Configure's OK still
// saves the data path.
TEST_F(SettingsStoreProgramTest, AStoreThatCannotBeReadAtAllIsLeftAsItIs)
{
    fs::create_directories(Machine());
    ScopedEnv clicks("VLD_TEST_CLICKS", "OptionsDialog.OKButton");
    ASSERT_TRUE(vld3dtest::RunVld3d(VLD3D_PROGRAM, {"-CONFIG"}, boxes));
    EXPECT_TRUE(fs::is_directory(Machine()));
    const std::vector<std::string> said = vld3dtest::Lines(boxes);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], std::string(Caption) + "\tWarning\tOK\tThe settings file \"" + Machine() +
                           "\" cannot be read (it is a folder).  The programs use their default settings and save "
                           "none there until it can be read.");
    EXPECT_EQ(platform::IniFile(GetSharedIniPath()).ReadString("Main", "DataPath", ""), patients);
}

// A store that is a link to a shared file not there now is no new
// workstation's: the start says so by name, the configuration does not ask
// for a data path that "CX.ini" names, and OK leaves the link as it is; the
// shared file is never made.
TEST_F(SettingsStoreProgramTest, AStoreLinkedToAMissingFileIsSaidAndLeftALink)
{
    const std::string shared = home.Root() + "/practice/store.reg";
    fs::create_directories(fs::path(shared).parent_path());
    for (const std::string& store : {Machine(), User()}) {
        SCOPED_TRACE(store);
        for (const std::string& file : {Machine(), User(), boxes})
            fs::remove(file);
        if (store != Machine())
            platform::WriteFileAtomically(Machine(), MachineText); // the data path set up
        fs::create_symlink(shared, store);
        ScopedEnv clicks("VLD_TEST_CLICKS", "OptionsDialog.OKButton");
        ASSERT_TRUE(vld3dtest::RunVld3d(VLD3D_PROGRAM, {"-CONFIG"}, boxes));
        const std::vector<std::string> said = vld3dtest::Lines(boxes);
        ASSERT_FALSE(said.empty()) << ReadTextFile(boxes);
        EXPECT_EQ(said[0], std::string(Caption) + "\tWarning\tOK\tThe settings file \"" + store +
                               "\" cannot be read (it is a link to a file that is not there).  The programs use their "
                               "default settings and save none there until it can be read.");
        EXPECT_EQ(ReadTextFile(boxes).find("Select a location for storing patient models."), std::string::npos)
            << ReadTextFile(boxes);
        EXPECT_TRUE(fs::is_symlink(store));
        EXPECT_EQ(fs::read_symlink(store), fs::path(shared));
        EXPECT_FALSE(fs::exists(fs::symlink_status(shared)));
        EXPECT_EQ(platform::IniFile(GetSharedIniPath()).ReadString("Main", "DataPath", ""), patients);
    }
}

} // namespace

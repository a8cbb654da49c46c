/*
 * Tests TPatientINI, which reads a patient folder's File.INI into fields and writes them back
 * under the patient info section. They cover defaults for a missing file, the order of keys on
 * save, and how an existing file's spelling and unknown keys survive a save. They also cover the
 * practice name, stored enciphered with a key that a machine setting can replace, and the
 * comparisons between two patient records. Fixture tests point HOME and the XDG variables at a
 * private settings folder so that no key setting is present at the start, and TearDown puts the
 * variables back.
 */
#include "Patini.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "PatientFolderJournal.h"
#include "StoreTestFiles.h"
#include "platform/FileNames.h"
#include <sys/stat.h>
#include "platform/Cipher.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/VclExceptions.h"

namespace {

using platform::EncodeDate;

// Each test gets its own settings folders, so the key setting starts absent.
class PatientIni : public ::testing::Test {
protected:
    // Runs after the members are built, so settings_ already names a folder. Each variable's old
    // value is saved first so that TearDown can put it back.
    void SetUp() override
    {
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = getenv(var);
            // nullopt records a variable that was unset, which TearDown must remove rather than
            // set to an empty string.
            saved_.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(var, settings_.Path().c_str(), 1);
        }
    }
    void TearDown() override
    {
        // Restores the variables in the order they were saved. A variable that had no value is
        // unset again, so no test leaves a changed environment behind.
        for (const auto& [var, value] : saved_) {
            if (value)
                setenv(var.c_str(), value->c_str(), 1);
            else
                unsetenv(var.c_str());
        }
    }

    std::string Stored(const std::string& key) const
    {
        return platform::IniFile(dir.File("File.INI")).ReadString(PatientInfoSection, key, "<none>");
    }

    TestDirectory settings_;
    TestDirectory dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PatientIni, MissingFileGivesDefaults)
{
    // With no file, path still names File.INI in the folder. Gender -1 and BirthDate 0 are the
    // values that mean "not given".
    TPatientINI ini(dir.Path());
    EXPECT_EQ(ini.path, dir.File("File.INI"));
    EXPECT_EQ(ini.Gender, -1);
    EXPECT_EQ(ini.BirthDate, 0);
    EXPECT_EQ(ini.PracticeName, "");
    EXPECT_EQ(ini.GetDisplayName(), "");
}

TEST_F(PatientIni, SaveWritesEveryKeyInOrderAndReadsBack)
{
    TPatientINI ini(dir.Path());
    ini.ID = "1234";
    ini.PracticeName = "Zahnarztpraxis Müller";
    ini.OfficePhone = "555-0100";
    ini.SSNumber = "078-05-1120";
    ini.ModelNumber = "M7";
    ini.FirstName = "Ann";
    ini.LastName = "Lee";
    ini.PreferredName = "Annie";
    ini.MiddleName = "B";
    ini.Title = "Ms";
    ini.InitialVisitDate = EncodeDate(2021, 5, 24);
    ini.BirthDate = EncodeDate(1999, 12, 31);
    ini.Gender = 1;
    ini.Address1 = "1 Main St";
    ini.Address2 = "Suite 2";
    ini.City = "Springfield";
    ini.State = "IL";
    ini.Zip = "62701";
    ini.Save();

    // ReadSection lists the keys in file order, so this checks the order in which Save writes
    // them.
    const std::vector<std::string> keys = platform::IniFile(ini.path).ReadSection(PatientInfoSection);
    EXPECT_EQ(keys, (std::vector<std::string>{"ID No.", "PracticeName", "OfficePhone", "SS No.", "Model No.",
                                              "First Name", "Last Name", "Preferred Name", "Middle Name", "Title",
                                              "Initial Visit Date", "Birth Date", "Gender", "Addr. 1", "Addr. 2",
                                              "City", "State", "Zip"}));
    // Dates are stored as month/day/year with no leading zeros.
    EXPECT_EQ(Stored("Initial Visit Date"), "5/24/2021");
    EXPECT_EQ(Stored("Birth Date"), "12/31/1999");
    EXPECT_EQ(Stored("Gender"), "1");
    EXPECT_EQ(Stored("ID No."), "1234");
    // The practice name's plain text never appears in the file, only its enciphered form.
    EXPECT_EQ(dir.Read("File.INI").find("Müller"), std::string::npos);
    EXPECT_NE(Stored("PracticeName"), ini.PracticeName);

    TPatientINI back(dir.Path());
    // The loop over pointers to members compares every string field after a round trip through the
    // file.
    for (auto member : {&TPatientINI::ID, &TPatientINI::PracticeName, &TPatientINI::OfficePhone,
                        &TPatientINI::SSNumber, &TPatientINI::ModelNumber, &TPatientINI::FirstName,
                        &TPatientINI::LastName, &TPatientINI::PreferredName, &TPatientINI::MiddleName,
                        &TPatientINI::Title, &TPatientINI::Address1, &TPatientINI::Address2, &TPatientINI::City,
                        &TPatientINI::State, &TPatientINI::Zip})
        EXPECT_EQ(back.*member, ini.*member);
    EXPECT_EQ(back.InitialVisitDate, ini.InitialVisitDate);
    EXPECT_EQ(back.BirthDate, ini.BirthDate);
    EXPECT_EQ(back.Gender, 1);
    EXPECT_TRUE(back.IsSamePatient(ini));
}

TEST_F(PatientIni, ExistingFileKeepsItsSpellingAndUnknownKeys)
{
    // The file already exists as "File.ini", so the object must take that spelling rather than
    // make a second file.
    dir.Write("File.ini", "[SectionPatientInfo]\r\nCustom=kept\r\nID No.=77\r\nBirth Date=12/31/1999\r\n"
                          "[Other]\r\nA=1\r\n");
    TPatientINI ini(dir.Path());
    EXPECT_EQ(ini.path, dir.File("File.ini"));
    EXPECT_EQ(ini.ID, "77");
    EXPECT_EQ(ini.BirthDate, EncodeDate(1999, 12, 31));
    EXPECT_EQ(ini.Gender, -1); // no "Gender" key

    // A BirthDate of 0 removes the key on save, while Gender -1 is written out as "-1".
    ini.BirthDate = 0;
    ini.Save();
    // Only the old file is there after the save, so no File.INI was added beside it.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"File.ini"});
    EXPECT_EQ(platform::IniFile(ini.path).ReadString(PatientInfoSection, "Custom", ""), "kept");
    EXPECT_EQ(platform::IniFile(ini.path).ReadString("Other", "A", ""), "1");
    EXPECT_FALSE(platform::IniFile(ini.path).ValueExists(PatientInfoSection, "Birth Date"));
    EXPECT_EQ(platform::IniFile(ini.path).ReadString(PatientInfoSection, "Gender", ""), "-1");
}

TEST_F(PatientIni, TypedLineBreaksBecomeBlanks)
{
    TPatientINI ini(dir.Path());
    // Each line-break character becomes one blank, so "\r\n" gives two blanks and "\n" gives one.
    ini.Address1 = "1 Main St\r\nBack door";
    ini.City = "Spring\nfield";
    ini.Save();
    TPatientINI back(dir.Path());
    EXPECT_EQ(back.Address1, "1 Main St  Back door");
    EXPECT_EQ(back.City, "Spring field");
}

TEST_F(PatientIni, MalformedDateFailsTheLoad)
{
    dir.Write("File.INI", "[SectionPatientInfo]\r\nBirth Date=31.12.1999\r\n");
    // A date not in month/day/year form makes the constructor throw, so no half-read object is
    // left.
    EXPECT_THROW(TPatientINI ini(dir.Path()), vcl::EConvertError);
}

TEST_F(PatientIni, EmptyPracticeNameIsStoredEnciphered)
{
    TPatientINI ini(dir.Path());
    // Even an empty name is enciphered, so the stored value is not empty and still reads back as
    // "".
    ini.Save();
    const std::string stored = Stored("PracticeName");
    EXPECT_FALSE(stored.empty());
    EXPECT_NE(stored, "<none>");
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, "");

    // A fresh IV each time: the same name never gives the same text twice.
    ini.PracticeName = "Smile Clinic";
    ini.Save();
    const std::string first = Stored("PracticeName");
    // Written again (a save writes only what changed since the file was read).
    TPatientINI again(dir.Path());
    // Saving an unchanged value would write nothing, so the name is changed and then set back to
    // force a fresh encipherment.
    again.PracticeName = "Other Clinic";
    again.Save();
    again.PracticeName = "Smile Clinic";
    again.Save();
    EXPECT_NE(Stored("PracticeName"), first);
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, "Smile Clinic");
}

TEST_F(PatientIni, PracticeNameThatDoesNotDecipherLoadsEmpty)
{
    // A fixed IV keeps every damaged case below the same from run to run.
    const platform::CipherIV iv = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    platform::CipherKey otherKey{};
    otherKey.fill(0x42);
    const std::string good = CreatePracticeNameCipher()->EncryptString("Smile Clinic", iv);
    std::string lastBlockFlipped = good;
    // Flips one bit four characters from the end of the stored text.
    lastBlockFlipped[lastBlockFlipped.size() - 4] ^= 0x01;

    // The stored values tried are plain text, a text cut short by 4 or down to 24 characters, the
    // flipped text, text with junk in front, and text enciphered under another key. Each must load
    // as an empty name while the ID is still read, so a name that cannot be deciphered never fails
    // the load.
    for (const std::string& stored : {std::string("Smile Clinic"), good.substr(0, good.size() - 4),
                                      good.substr(0, 24), lastBlockFlipped, std::string("!!!!") + good,
                                      platform::TextCipher(otherKey).EncryptString("Smile Clinic", iv)}) {
        dir.Write("File.INI", "[SectionPatientInfo]\r\nID No.=5\r\nPracticeName=" + stored + "\r\n");
        TPatientINI ini(dir.Path());
        EXPECT_EQ(ini.PracticeName, "") << stored;
        EXPECT_EQ(ini.ID, "5");
    }
    // A control case: the undamaged text still deciphers.
    dir.Write("File.INI", "[SectionPatientInfo]\r\nPracticeName=" + good + "\r\n");
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, "Smile Clinic");
}

TEST_F(PatientIni, PracticeNameKeyIsASetting)
{
    TPatientINI ini(dir.Path());
    ini.PracticeName = "Smile Clinic";
    ini.Save();

    // Writes a 32-byte key into the machine setting, which then replaces the default key.
    platform::Registry machine(platform::RegistryHive::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("Software\\Fennimore Video\\Calyxa3D", true));
    std::vector<std::uint8_t> key(32, 0x17);
    machine.WriteBinaryData("PracticeNameKey", key.data(), 32);

    // The file was enciphered under the default key, so after the key changes the name reads as
    // "".
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, ""); // written under the default key
    TPatientINI rewritten(dir.Path());
    rewritten.PracticeName = "Smile Clinic";
    rewritten.Save();
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, "Smile Clinic");

    // A 31-byte value is not taken as a key, so the default key is used again and the file saved
    // under the 32-byte key reads empty.
    machine.WriteBinaryData("PracticeNameKey", key.data(), 31); // malformed: the default key again
    EXPECT_EQ(TPatientINI(dir.Path()).PracticeName, "");
}

TEST(PatientIniRecords, DisplayNameSamePatientAndClearing)
{
    TestDirectory dir;
    TPatientINI a(dir.Path());
    struct Case {
        const char* first;
        const char* last;
        const char* display;
    };
    // The display name is "first last (ID)", dropping missing names, and is the bare ID when there
    // is no name.
    const Case cases[] = {
        {"Ann", "Lee", "Ann Lee (1234)"}, {"Ann", "", "Ann (1234)"}, {"", "Lee", "Lee (1234)"}, {"", "", "1234"}};
    a.ID = "1234";
    for (const Case& c : cases) {
        a.FirstName = c.first;
        a.LastName = c.last;
        EXPECT_EQ(a.GetDisplayName(), c.display);
    }

    TPatientINI b(dir.Path());
    a.FirstName = "Ann";
    a.LastName = "Lee";
    a.BirthDate = EncodeDate(1999, 12, 31);
    // IsSamePatient ignores blanks around the ID and names and ignores their letter case, but the
    // birth date and the ID must match exactly.
    b.ID = " 1234 ";
    b.FirstName = "ann ";
    b.LastName = "  LEE";
    b.BirthDate = a.BirthDate;
    EXPECT_TRUE(a.IsSamePatient(b));
    b.BirthDate += 1;
    EXPECT_FALSE(a.IsSamePatient(b));
    b.BirthDate = a.BirthDate;
    b.ID = "1235";
    EXPECT_FALSE(a.IsSamePatient(b));

    // A conflict needs a value in both: an archive without names or dates conflicts with nobody.
    struct ConflictCase {
        const char* id;
        const char* first;
        const char* last;
        double birthOffset; // -1: no birth date
        bool conflicts;
    };
    // Every case is checked both ways round, so ConflictsWith must be symmetric. An empty ID with
    // a name, or an ID with no names or date, conflicts with nobody, while a different ID such as
    // "9" does.
    const ConflictCase conflictCases[] = {
        {" 1234 ", "ann ", "  LEE", 0, false}, {"1234", "", "", -1, false}, {"", "Ann", "", -1, false},
        {"1234", "Joan", "", -1, true},        {"1234", "", "Ng", -1, true}, {"1234", "", "", 1, true},
        {"9", "", "", -1, true},
    };
    for (const ConflictCase& c : conflictCases) {
        TPatientINI archive(dir.Path());
        archive.ID = c.id;
        archive.FirstName = c.first;
        archive.LastName = c.last;
        archive.BirthDate = c.birthOffset < 0 ? 0 : a.BirthDate + c.birthOffset;
        EXPECT_EQ(archive.ConflictsWith(a), c.conflicts) << c.id << "/" << c.first << "/" << c.last;
        EXPECT_EQ(a.ConflictsWith(archive), c.conflicts) << c.id << "/" << c.first << "/" << c.last;
    }

    a.PracticeName = "P";
    a.OfficePhone = "1";
    a.ModelNumber = "M";
    a.Gender = 0;
    a.SSNumber = a.PreferredName = a.MiddleName = a.Title = a.Address1 = a.Address2 = a.City = a.State = a.Zip = "x";
    a.InitialVisitDate = a.BirthDate;
    // Keeps the ID, practice name, office phone, model number and gender, and clears every other
    // string and both dates.
    a.ClearIdentifyingInfo();
    EXPECT_EQ(a.ID, "1234");
    EXPECT_EQ(a.PracticeName + a.OfficePhone + a.ModelNumber, "P1M");
    EXPECT_EQ(a.Gender, 0);
    EXPECT_EQ(a.SSNumber + a.FirstName + a.LastName + a.PreferredName + a.MiddleName + a.Title + a.Address1 +
                  a.Address2 + a.City + a.State + a.Zip,
              "");
    EXPECT_EQ(a.InitialVisitDate + a.BirthDate, 0);
}

} // namespace

// The ID change as vld makes it: the folder takes the new ID and its
// File.INI says so, in one step journalled in the data path.
TEST_F(PatientIni, SavedWithItsFolderRenamedInOneStep)
{
    // Here dir acts as the data path holding patient folders.
    const std::string oldFolder = dir.File("000123");
    const std::string newFolder = dir.File("000456");
    ::mkdir(oldFolder.c_str(), 0755);
    WriteWholeFile(oldFolder + "/File.ini", "[SectionPatientInfo]\r\nID No.=000123\r\nCustom=kept\r\n");
    WriteWholeFile(oldFolder + "/Upper210524000000-00.ply", "upper");

    TPatientINI ini(oldFolder);
    ini.ID = "000456";
    {
        PatientFolderChange change(dir.Path());
        change.RenameFolder(oldFolder, newFolder);
        // The target is built from the new folder and the file's current name, so the "File.ini"
        // spelling is kept. The write joins the rename inside the same change.
        ini.Save(change, newFolder + "/" + platform::FileNameOf(ini.path));
        change.Commit();
    }
    // Only the new folder remains and holds no file but its own two, so the change leaves nothing
    // of its work behind.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"000456"});
    EXPECT_EQ(FolderEntryNames(newFolder), (std::vector<std::string>{"File.ini", "Upper210524000000-00.ply"}));
    const TPatientINI stored(newFolder);
    EXPECT_EQ(stored.ID, "000456");
    EXPECT_EQ(platform::IniFile(stored.path).ReadString(PatientInfoSection, "Custom", ""), "kept");
}

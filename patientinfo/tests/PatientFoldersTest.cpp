/*
 * Checks how a PatientRecord maps to and from a patient's "File.INI", how a deleted patient's
 * backup folder is named, and how a patient folder becomes the 3D program's arguments. Each test
 * works in a TempFolder under /tmp and writes its INI text with CRLF line ends. FillPatientIni
 * writes record fields under the INI's own key names, and the file is then read back through
 * platform::IniFile. FillRecordFromIni goes the other way: dates written month/day/year in the
 * file come back as year-month-day text in the record.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "general/SharedUtility.h"
#include "patientinfo/PatientFolders.h"
#include "patientinfo/PatientRecord.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

namespace {

// The result of mkdir is not checked, so a folder that already exists does not stop a test.
void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

} // namespace

TEST(PatientIniMapping, TheRecordDecidesItsKeysAndLeavesTheRest)
{
    TempFolder folder("/tmp", "vld-ini-");
    // OfficePhone and "SS No." have no record field, so they show that keys the record does not
    // set survive the save; "Middle Name=Old" shows an empty field still overwrites.
    WriteWholeFile(folder.Root() + "/File.INI",
                   "[SectionPatientInfo]\r\nOfficePhone=555-0100\r\nSS No.=12-34\r\nGender=1\r\nMiddle Name=Old\r\n");
    PatientRecord record;
    record.Set("ID", "0003");
    record.Set("ModelNo", "M7");
    record.Set("FName", "Zoë");
    record.Set("LName", "Ångström");
    record.Set("PName", "Zo");
    record.Set("MName", "");
    record.Set("Title", "Dr");
    record.SetDate("BDate", platform::EncodeDate(1980, 2, 29));
    record.Set("Add1", "1 Main St");
    record.Set("Add2", "Suite 2");
    record.Set("City", "Springfield");
    record.Set("State", "IL");
    record.Set("ZipCode", "62701");
    record.Set("Sex", "f");
    TPatientINI ini(folder.Root());
    FillPatientIni(record, ini);
    ini.Save();

    const platform::IniFile file(folder.Root() + "/File.INI");
    const auto key = [&](const char* k) { return file.ReadString("SectionPatientInfo", k, "<none>"); };
    EXPECT_EQ(key("ID No."), "0003");
    EXPECT_EQ(key("Model No."), "M7");
    EXPECT_EQ(key("First Name"), "Zoë");
    EXPECT_EQ(key("Last Name"), "Ångström");
    EXPECT_EQ(key("Preferred Name"), "Zo");
    EXPECT_EQ(key("Middle Name"), "");
    EXPECT_EQ(key("Title"), "Dr");
    EXPECT_EQ(key("Birth Date"), "2/29/1980");
    EXPECT_EQ(key("Initial Visit Date"), "<none>") << "a null date writes no date";
    EXPECT_EQ(key("Addr. 1"), "1 Main St");
    EXPECT_EQ(key("Addr. 2"), "Suite 2");
    EXPECT_EQ(key("City"), "Springfield");
    EXPECT_EQ(key("State"), "IL");
    EXPECT_EQ(key("Zip"), "62701");
    EXPECT_EQ(key("Gender"), "1");
    EXPECT_EQ(key("OfficePhone"), "555-0100");
    EXPECT_EQ(key("SS No."), "12-34");

    // Only a single M or F, in either case, maps to 0 or 1; "male", "X" and "" all give -1.
    for (const auto& [sex, gender] : std::vector<std::pair<const char*, int>>{
             {"M", 0}, {"m", 0}, {"F", 1}, {"f", 1}, {"", -1}, {"X", -1}, {"male", -1}})
        EXPECT_EQ(GenderFromSex(sex), gender) << sex;
}

TEST(PatientIniMapping, AnArchiveWithoutDatesGivesEmptyDates)
{
    TempFolder folder("/tmp", "vld-ini-");
    WriteWholeFile(folder.Root() + "/File.INI",
                   "[SectionPatientInfo]\r\nID No.=9\r\nFirst Name=Ann\r\nBirth Date=12/31/1999\r\nZip=1\r\n");
    PatientRecord record;
    FillRecordFromIni(TPatientINI(folder.Root()), record);
    EXPECT_EQ(record.Text("FName"), "Ann");
    EXPECT_EQ(record.Text("BDate"), "1999-12-31");
    // The file holds no visit date, so the field stays null rather than becoming an empty date.
    EXPECT_TRUE(record.Get("Visit").IsNull());
    EXPECT_EQ(record.Text("ZipCode"), "1");
}

TEST(PatientFolders, DeletedPatientsAreBackedUpUnderTheNextFreeName)
{
    TempFolder data("/tmp", "vld-folders-");
    const std::string backup = data.Root() + "/Deleted Patients";
    EXPECT_EQ(BackupFolderName(backup, "0003"), "0003");
    MakeFolder(backup);
    MakeFolder(backup + "/0003");
    MakeFolder(backup + "/0003 (2)");
    // "0003" and "0003 (2)" are taken, so the next free suffix is 3.
    EXPECT_EQ(BackupFolderName(backup, "0003"), "0003 (3)");
}

TEST(PatientFolders, The3DProgramGetsTheFolderFollowedByDX)
{
    EXPECT_EQ(PatientDirectoryOf("/data/", "0003"), "/data/0003/");
    // A data path without its trailing slash gets the same folder.
    EXPECT_EQ(PatientDirectoryOf("/data", "0003"), "/data/0003/");
    EXPECT_EQ(Vld3DParameters("/data/0003/"), "-DX \"/data/0003/DX\"");
    // Whatever an ID holds, the folder reaches the 3D program as it is, and
    // the text a person reads splits back into the same arguments.
    for (const std::string id : {"0003", "d\"q", "a\\b", "a\\\"b", "a b", "-x", "x\" \"y", "e\\", "\""}) {
        SCOPED_TRACE(id);
        const std::string folder = PatientDirectoryOf("/data/", id);
        EXPECT_EQ(Vld3DArguments(folder), (std::vector<std::string>{"-DX", "/data/" + id + "/DX"}));
        // SplitParameters must undo the quoting of Vld3DParameters for IDs holding quotes,
        // backslashes or blanks.
        EXPECT_EQ(SplitParameters(Vld3DParameters(folder)), Vld3DArguments(folder));
    }
}

/*
 * Tests the patient-folder helpers: listing patient folders under a data path, finding or making
 * the folder an extracted archive's patient belongs in, and judging which names may name such a
 * folder. An archive source is a TestDirectory holding a File.INI written by TPatientINI, and its
 * ID becomes the folder name. FindArchivePatientFolder answers "" where no usable folder exists.
 * MakeArchiveTargetFolder either makes the folder, copying the patient record into it, or throws
 * std::runtime_error with a message for the person.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app3d/ToolsPatientFolders.h"
#include "patientstore/Patini.h"
#include "platform/Strings.h"
#include "patientstore/tests/StoreTestFiles.h"

namespace {

// An extracted archive whose "File.INI" names the ID.
void WriteArchivePatient(const TestDirectory& source, const std::string& id)
{
    // TPatientINI takes the folder with a trailing slash, and Save writes the record there as
    // File.INI.
    TPatientINI ini(source.Path() + "/");
    ini.ID = id;
    ini.FirstName = "Ann";
    ini.Save();
}

TEST(ToolsPatientFolders, ListsFoldersOnly)
{
    TestDirectory data;
    ::mkdir(data.File("000123").c_str(), 0755);
    ::mkdir(data.File("Ann").c_str(), 0755);
    ::mkdir(data.File("deleted patients").c_str(), 0755);
    ::mkdir(data.File(".KOBLEX-Journal").c_str(), 0755);
    // Made as patients' folders before such names were kept from patients.
    ::mkdir(data.File(".vld-patient-move-7").c_str(), 0755);
    ::mkdir(data.File("CXDB.sqlite-journal").c_str(), 0755);
    data.Write("DUVadidudo.INI");
    // Only "000123" and "Ann" come back. The data path's own folder, the journal and move folders,
    // the database journal and the plain file are all left out.
    EXPECT_EQ(ListPatientFolders(data.Path() + "/"), (std::vector<std::string>{"000123", "Ann"}));
}

TEST(ToolsPatientFolders, ModelFilesGoToTheSelectedPatient)
{
    // A selected patient folder wins: with no archive source, both helpers return it unchanged.
    EXPECT_EQ(FindArchivePatientFolder("/data/", "/data/7/", ""), "/data/7/");
    EXPECT_EQ(MakeArchiveTargetFolder("/data/", "/data/7/", ""), "/data/7/");
}

TEST(ToolsPatientFolders, ANewPatientGetsItsFolderWithTheArchivesFileIni)
{
    TestDirectory data;
    TestDirectory source;
    WriteArchivePatient(source, "000123");
    const std::string dataPath = data.Path() + "/";

    // Before the import no folder holds ID 000123, so Find gives "". Make then creates dataPath +
    // "000123/" with a copy of the record, and from then on both helpers return that folder.
    EXPECT_EQ(FindArchivePatientFolder(dataPath, "", source.Path()), "");
    EXPECT_EQ(MakeArchiveTargetFolder(dataPath, "", source.Path()), dataPath + "000123/");
    EXPECT_EQ(TPatientINI(dataPath + "000123/").FirstName, "Ann");
    EXPECT_EQ(FindArchivePatientFolder(dataPath, "", source.Path()), dataPath + "000123/");
    EXPECT_EQ(MakeArchiveTargetFolder(dataPath, "", source.Path()), dataPath + "000123/");
}

TEST(ToolsPatientFolders, HostileIdsNeverNameAFolderOutsideTheDataPath)
{
    TestDirectory outer;
    ::mkdir(outer.File("data").c_str(), 0755);
    ::mkdir(outer.File("victim").c_str(), 0755);
    const std::string dataPath = outer.File("data") + "/";
    const std::set<std::string> before = outer.Names();

    // IDs made of dots, holding slashes or backslashes, or holding tab, bell or DEL characters are
    // each refused. Find gives "", Make throws, and outer's entries and the empty data folder stay
    // as they were.
    for (const std::string id : {"..", ".", "../victim", "a/b", "/tmp", "x\\..\\y", "tab\there", "be\x07ll", "de\x7fl"}) {
        SCOPED_TRACE(id);
        TestDirectory source;
        WriteArchivePatient(source, id);
        EXPECT_EQ(FindArchivePatientFolder(dataPath, "", source.Path()), "");
        EXPECT_THROW(MakeArchiveTargetFolder(dataPath, "", source.Path()), std::runtime_error);
    }
    EXPECT_EQ(outer.Names(), before);
    EXPECT_TRUE(FolderEntryNames(dataPath).empty());
}

// A blank ID is no cancel of the person's: the archive fails and says why.
TEST(ToolsPatientFolders, ABlankIdFailsTheArchiveAndSaysSo)
{
    TestDirectory data;
    TestDirectory source;
    WriteArchivePatient(source, "   ");
    try {
        MakeArchiveTargetFolder(data.Path() + "/", "", source.Path());
        ADD_FAILURE() << "a blank ID was taken";
    } catch (const std::runtime_error& e) {
        // An ID of spaces alone counts as no ID, and the message must match this text exactly.
        EXPECT_STREQ(e.what(), "The archive names no patient ID.  The patient was not imported.");
    }
    EXPECT_TRUE(data.Names().empty());
}

// The data path's own names, in any letter case, are no patient's folder:
// neither found nor made nor merged into.
TEST(ToolsPatientFolders, TheDataPathsOwnNamesAreNoPatientsFolder)
{
    TestDirectory data;
    ::mkdir(data.File("Deleted Patients").c_str(), 0755);
    ::mkdir(data.File("Auto Number").c_str(), 0755);
    const std::string dataPath = data.Path() + "/";
    const std::set<std::string> before = data.Names();
    // Reserved names match whatever their letter case and surrounding spaces, so " deleted
    // patients " is refused like "Deleted Patients". The message quotes the trimmed ID.
    for (const std::string id : {"Deleted Patients", "DELETED PATIENTS", " deleted patients ", "Auto Number",
                                 "auto number", ".KOBLEX-Journal", ".vld-patient-move-7", ".VLD-Patient-Move-9",
                                 "CXDB.sqlite", "CXDB.sqlite-journal", "cxdb.SQLITE-wal", "CXDB.sqlite-shm"}) {
        SCOPED_TRACE(id);
        TestDirectory source;
        WriteArchivePatient(source, id);
        EXPECT_EQ(FindArchivePatientFolder(dataPath, "", source.Path()), "");
        try {
            MakeArchiveTargetFolder(dataPath, "", source.Path());
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), PatientIdRefusal(id) + "  The patient was not imported.");
            EXPECT_NE(std::string(e.what()).find("\"" + platform::Trim(id) + "\" cannot name a patient folder: "),
                      std::string::npos);
        }
    }
    EXPECT_EQ(data.Names(), before);
    // Nothing was merged into the existing "Deleted Patients" folder.
    EXPECT_TRUE(FolderEntryNames(data.File("Deleted Patients")).empty());
}

TEST(ToolsPatientFolders, PlainNames)
{
    EXPECT_TRUE(IsPlainPatientFolderName("000123"));
    EXPECT_TRUE(IsPlainPatientFolderName("Ann Example"));
    // "..." counts as plain, while ".." and the empty name do not.
    EXPECT_TRUE(IsPlainPatientFolderName("..."));
    EXPECT_FALSE(IsPlainPatientFolderName(""));
    EXPECT_FALSE(IsPlainPatientFolderName(".."));
}

} // namespace

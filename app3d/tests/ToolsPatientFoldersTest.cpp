#include <gtest/gtest.h>

#include <stdexcept>

#include "app3d/ToolsPatientFolders.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/StoreTestFiles.h"

namespace {

// An extracted archive whose "File.INI" names the ID.
void WriteArchivePatient(const TestDirectory& source, const std::string& id)
{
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
    data.Write("DUVadidudo.INI");
    EXPECT_EQ(ListPatientFolders(data.Path() + "/"), (std::vector<std::string>{"000123", "Ann"}));
}

TEST(ToolsPatientFolders, ModelFilesGoToTheSelectedPatient)
{
    EXPECT_EQ(FindArchivePatientFolder("/data/", "/data/7/", ""), "/data/7/");
    EXPECT_EQ(MakeArchiveTargetFolder("/data/", "/data/7/", ""), "/data/7/");
}

TEST(ToolsPatientFolders, ANewPatientGetsItsFolderWithTheArchivesFileIni)
{
    TestDirectory data;
    TestDirectory source;
    WriteArchivePatient(source, "000123");
    const std::string dataPath = data.Path() + "/";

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

TEST(ToolsPatientFolders, ABlankIdCancelsTheArchive)
{
    TestDirectory data;
    TestDirectory source;
    WriteArchivePatient(source, "   ");
    EXPECT_EQ(MakeArchiveTargetFolder(data.Path() + "/", "", source.Path()), "");
    EXPECT_TRUE(data.Names().empty());
}

TEST(ToolsPatientFolders, PlainNames)
{
    EXPECT_TRUE(IsPlainPatientFolderName("000123"));
    EXPECT_TRUE(IsPlainPatientFolderName("Ann Example"));
    EXPECT_TRUE(IsPlainPatientFolderName("..."));
    EXPECT_FALSE(IsPlainPatientFolderName(""));
    EXPECT_FALSE(IsPlainPatientFolderName(".."));
}

} // namespace

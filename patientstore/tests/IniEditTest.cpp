// Several changes to an INI file as one: made in memory and written once,
// with the bytes one write after the other would give.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "IniEdit.h"
#include "PatientFolderJournal.h"
#include "StoreTestFiles.h"
#include "platform/IniFile.h"
#include "platform/VclExceptions.h"

namespace {

const char* const Before = "; kept\r\n[SectionPatientInfo]\r\nID No.=0003\r\nGender=0\r\nCustom=kept\r\n";
const char* const After = "; kept\r\n[SectionPatientInfo]\r\nID No.=0003\r\nGender=1\r\nCustom=kept\r\n"
                          "First Name=Ann\r\nLast Name=Lee\r\n";

void Edit(platform::IniFile& ini)
{
    ini.WriteInteger("SectionPatientInfo", "Gender", 1);
    ini.WriteString("SectionPatientInfo", "First Name", "Ann");
    ini.WriteString("SectionPatientInfo", "Last Name", "Lee");
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Files below folder (in its hidden staging folders) that hold name or a
// temporary copy of it.
int CopiesOf(const std::string& folder, const std::string& name)
{
    int copies = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().parent_path() != folder && entry.path().filename().string().find(name) != std::string::npos)
            ++copies;
    return copies;
}

} // namespace

TEST(IniEdit, TheChangesReachTheFolderInOneWriteWhenTheEditIsDone)
{
    // A patient's whole record is many values: while they are set, nothing
    // in the folder changes (no copy written value by value); then the file
    // is replaced once.
    const struct {
        const char* what;
        std::function<void(const std::string& folder, const std::function<void(platform::IniFile&)>&)> edit;
    } ways[] = {
        {"on its own", [](const std::string& folder,
                          const std::function<void(platform::IniFile&)>& edit) {
             EditIniFileAtomically(folder + "/File.INI", edit);
         }},
        {"in a change of the patient folder", [](const std::string& folder,
                                                 const std::function<void(platform::IniFile&)>& edit) {
             PatientFolderChange change(folder);
             change.EditIniFile(folder + "/File.INI", edit);
             change.Commit();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TestDirectory dir;
        dir.Write("File.INI", Before);
        bool untouchedMeanwhile = true;
        way.edit(dir.Path(), [&](platform::IniFile& ini) {
            for (int i = 0; i < 3; ++i) {
                Edit(ini);
                untouchedMeanwhile = untouchedMeanwhile && dir.Read("File.INI") == Before &&
                                     CopiesOf(dir.Path(), "File.INI") == 0;
            }
            EXPECT_EQ(ini.ReadString("SectionPatientInfo", "Last Name", ""), "Lee");
        });
        EXPECT_TRUE(untouchedMeanwhile);
        EXPECT_EQ(dir.Read("File.INI"), After);
        EXPECT_EQ(dir.Names(), std::set<std::string>{"File.INI"});
    }
}

TEST(IniEdit, AFileTheEditLeavesAsItIsIsNotWritten)
{
    TestDirectory dir;
    dir.Write("File.INI", After);
    const ino_t before = InodeOf(dir.File("File.INI"));
    EditIniFileAtomically(dir.File("File.INI"), Edit);
    {
        PatientFolderChange change(dir.Path());
        change.EditIniFile(dir.File("File.INI"), Edit);
        EXPECT_FALSE(change.HasWork());
        change.Commit();
    }
    EXPECT_EQ(InodeOf(dir.File("File.INI")), before);
    EXPECT_EQ(dir.Read("File.INI"), After);

    // Nor is a file made that the edit leaves empty.
    EditIniFileAtomically(dir.File("New.ini"), [](platform::IniFile& ini) { ini.EraseSection("SeriesNames"); });
    EXPECT_FALSE(dir.Exists("New.ini"));
}

TEST(IniEdit, AValueTheFileCannotHoldLeavesItAsItWas)
{
    TestDirectory dir;
    dir.Write("File.INI", Before);
    EXPECT_THROW(EditIniFileAtomically(dir.File("File.INI"),
                                       [](platform::IniFile& ini) {
                                           Edit(ini);
                                           ini.WriteString("SectionPatientInfo", "City", "a\r\n[Injected]");
                                       }),
                 vcl::EIniFileException);
    EXPECT_EQ(dir.Read("File.INI"), Before);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"File.INI"});
}

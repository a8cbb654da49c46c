// The Config page over "CX.ini" as the 3D program changes it while vld runs:
// the page shows the file as it is now when it is shown and when the window
// is activated, Save writes only what the person changed, and every action
// that uses the data path uses the one the file names now. Before a database
// is set up the page says what to do first, and a Save that leaves something
// out says what is missing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"

namespace {

class ConfigPageSettingsTest : public PatientWindowTest {
protected:
    std::string IniPath() const { return home_.Root() + "/data/Calyxa 3D/CX.ini"; }
    // A key written into "CX.ini" as the 3D program's Configure writes it.
    void WriteElsewhere(const char* key, const std::string& value)
    {
        platform::IniFile(IniPath()).WriteString(cxini::Section, key, value);
    }
    std::string Saved(const char* key) const
    {
        return platform::IniFile(IniPath()).ReadString(cxini::Section, key, "(none)");
    }
    // The window comes to the front again, as after working in the 3D program.
    static void Activate(TAppCX& w) { w.ApplicationEventsActivate(); }
    std::string Folder(const std::string& name)
    {
        const std::string folder = home_.Root() + "/" + name + "/";
        ::mkdir(folder.c_str(), 0777);
        return folder;
    }
};

} // namespace

TEST_F(ConfigPageSettingsTest, ThePageShowsTheFileAsItIsNowAndSaveWritesOnlyWhatThePersonChanged)
{
    TAppCX& w = ShownWindow();
    const std::string moved = Folder("moved");
    const std::string again = Folder("again");
    WriteElsewhere(cxini::DataPath, moved);
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    EXPECT_EQ(Text(w.PathEdit), moved) << "shown";
    ASSERT_TRUE(w.AutoID->isChecked());

    // Typing is kept while the file changes under it; untouched boxes follow the file.
    TypeInto(w.dbedFormID, "P#3");
    WriteElsewhere(cxini::DataPath, again);
    WriteElsewhere(cxini::FormID, "Q#5");
    Activate(w);
    EXPECT_EQ(Text(w.PathEdit), again) << "activated";
    EXPECT_EQ(Text(w.dbedFormID), "P#3");
    ASSERT_TRUE(w.IsConfigEdited());

    // The person ticks Auto Patient ID off; meanwhile the 3D program changes the data path once more.
    w.AutoID->setChecked(false);
    WriteElsewhere(cxini::DataPath, moved);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Saved(cxini::DataPath), moved) << ReadWholeFile(IniPath());
    EXPECT_EQ(Saved(cxini::AutoID), "0");
    EXPECT_EQ(Saved(cxini::FormID), "P#3");
    EXPECT_EQ(Saved(cxini::DataBase), home_.Root() + "/db/");
    EXPECT_EQ(Text(w.PathEdit), moved);
    EXPECT_FALSE(w.IsConfigEdited());

    // Nothing changed: Save writes nothing at all.
    const std::string before = ReadWholeFile(IniPath());
    struct stat st {};
    ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    struct stat after {};
    ASSERT_EQ(::stat(IniPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino) << "the file was written again";
    EXPECT_EQ(ReadWholeFile(IniPath()), before);
}

TEST_F(ConfigPageSettingsTest, EveryActionUsesTheDataPathTheFileNamesNow)
{
    TAppCX& w = ShownWindow();
    const std::string moved = Folder("moved");
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Ann");
    TypeInto(w.LastName, "Lee");
    WriteElsewhere(cxini::DataPath, moved);
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    ASSERT_EQ(Text(w.ID), "0003");
    {
        const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args", true);
        QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
        EXPECT_EQ(program.Arguments(), "-DX\n" + moved + "0003/DX\n");
    }
    EXPECT_TRUE(platform::IsFolder(moved + "0003"));
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{}) << "a folder where the settings no longer point";

    // An ID change moves the folder where the settings point now.
    WriteElsewhere(cxini::DataPath, dataPath_);
    ASSERT_EQ(::rename((moved + "0003").c_str(), (dataPath_ + "0003").c_str()), 0);
    TypeInto(w.ID, "0004");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(platform::IsFolder(dataPath_ + "0004"));
    EXPECT_EQ(FolderEntryNames(moved), std::vector<std::string>{});

    // A data path typed but not saved still counts for nothing.
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.PathEdit, moved);
    QTest::mouseClick(w.TBOpenPat, Qt::LeftButton);
    QTest::mouseClick(w.OpenPat, Qt::LeftButton);
    ASSERT_EQ(Text(w.ID), "0004");
    const ThreeDProgramStandIn program(home_.Root() + "/vld3d-args2", true);
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(program.Arguments(), "-DX\n" + dataPath_ + "0004/DX\n");
    EXPECT_EQ(Text(w.PathEdit), moved) << "the typing went";
}

// A newcomer's Config page says what to do first; a Save that leaves out the
// database or the data path says what is missing; "3D Models" says why it
// cannot start without a database.
TEST_F(ConfigPageSettingsTest, BeforeTheWorkstationIsSetUpThePageSaysWhatToDoAndWhatIsMissing)
{
    const char* const notConfigured = "The patient database is not configured.  Please choose the database on the "
                                      "Config page and save the settings.";
    WriteWholeFile(IniPath(), "");
    ::unlink(IniPath().c_str()); // a new workstation has no settings file at all
    TAppCX& w = ShownWindow();
    ASSERT_EQ(w.PageControl1->currentWidget(), w.TabOptions);
    EXPECT_TRUE(w.ConfigGuide->isVisible());
    EXPECT_EQ(w.ConfigGuide->text().toStdString(),
              "To set up this workstation, choose the Data Path (the folder where the patients' 3D models are kept) "
              "and the Database (a folder, or a server's address postgresql://user:password@host/database), then "
              "press Save.");
    QTest::mouseClick(w.TB3DModeling, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{notConfigured});
    boxes_.presenter->boxes.clear();

    const std::string chooseDatabase = "no patient can be typed until a database is chosen in the Database box (a "
                                       "folder, or postgresql://user:password@host/database)";
    const std::string chooseDataPath = "\"3D Models\" cannot open a patient until the folder of the patients' 3D "
                                       "models is chosen in the Data Path box";
    const struct {
        const char* name;
        std::string dataPath; // typed; "" leaves the box as it is
        std::string database;
        std::string said;
        std::string guide;
    } cases[] = {
        {"nothing typed", "", "",
         "Nothing was saved, as nothing was changed.  Neither the data path nor the database is chosen: " +
             chooseDatabase + ", and " + chooseDataPath + ".  Please choose them and press Save.",
         "To set up this workstation, choose the Data Path"},
        {"a data path alone", dataPath_, "",
         "The settings were saved, but no database is chosen: " + chooseDatabase + " and saved.",
         "Choose the Database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.dataPath.empty())
            TypeInto(w.PathEdit, c.dataPath);
        QTest::mouseClick(w.OptionSave, Qt::LeftButton);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.said});
        EXPECT_EQ(boxes_.presenter->boxes.back().icon, platform::MessageBoxIcon::Warning);
        EXPECT_EQ(w.ConfigGuide->text().toStdString().rfind(c.guide, 0), 0u) << w.ConfigGuide->text().toStdString();
        boxes_.presenter->boxes.clear();
    }
    EXPECT_EQ(Saved(cxini::DataPath), dataPath_);
    EXPECT_EQ(Saved(cxini::DataBase), "(none)");

    // A database without a data path (the data path emptied by hand).
    const std::string db = Folder("db");
    TypeInto(w.DBPath, db);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    ASSERT_NE(w.Store(), nullptr);
    boxes_.presenter->boxes.clear();
    WriteElsewhere(cxini::DataPath, "");
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    EXPECT_EQ(w.ConfigGuide->text().toStdString(),
              "Choose the Data Path (the folder where the patients' 3D models are kept) and press Save: \"3D Models\" "
              "needs it.");
    w.AutoID->setChecked(false);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The settings were saved, but no data path is chosen: " +
                                                chooseDataPath + " and saved."});
    boxes_.presenter->boxes.clear();
    TypeInto(w.PathEdit, dataPath_);
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(w.ConfigGuide->isVisible());
}

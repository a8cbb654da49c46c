// A database file this user may only read: the patients are listed and
// opened, and every write says which file cannot be written and what to do,
// not the engine's own words.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

#include "PatientWindowFixture.h"
#include "patientinfo/PatientListModel.h"
#include "platform/FileNames.h"
#include "platform/tests/Unwritable.h"

TEST_F(PatientWindowTest, AReadOnlyDatabaseFileIsNamedWithWhatToDo)
{
    const std::string database = home_.Root() + "/db/";
    const std::string file = PatientDatabase::DatabaseFileOf(database);
    {
        TAppCX& w = Window();
        AddPatient("0003", "Ann", "Lee");
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        (void)w;
        delete window_;
        window_ = nullptr;
    }
    const std::string expected = "The database file " + file +
                                 " cannot be written: this user may not change it or its folder " + database +
                                 ".  Please ask the administrator to allow this user to change both, or choose "
                                 "another database on the Config page.";
    const struct {
        const char* name;
        std::function<void(TAppCX&)> act;
    } writes[] = {
        {"Delete", [](TAppCX& w) { QTest::mouseClick(w.DelPatient, Qt::LeftButton); }},
        {"Save",
         [](TAppCX& w) {
             QTest::mouseClick(w.OpenPat, Qt::LeftButton);
             windowtest::TypeInto(w.ModelNo, "M7");
             QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
         }},
        {"New", [](TAppCX& w) { QTest::mouseClick(w.TBNewPat, Qt::LeftButton); }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        const std::string before = ReadWholeFile(file);
        Unwritable unwritable(file);
        if (!unwritable.Works())
            GTEST_SKIP() << "this user cannot make the database file unwritable";
        boxes_.presenter->boxes.clear();
        boxes_.presenter->answer = platform::MessageBoxResult::Yes;
        TAppCX& w = ShownWindow();
        ASSERT_EQ(w.ListModel()->rowCount(), 1);
        write.act(w);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back(), expected);
        EXPECT_EQ(ReadWholeFile(file), before);
        EXPECT_TRUE(platform::IsFolder(dataPath_ + "0003")) << "the folder of a patient not deleted was moved";
        delete window_;
        window_ = nullptr;
    }
}

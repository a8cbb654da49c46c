// The Config page's Save over a "CX.ini" damaged before or while vld runs,
// one that cannot be written, and the page's small words: a damaged file is
// kept aside and the settings in use are written whole; a read-only file is
// left as it is; only saved settings number a patient; a Save that wrote
// nothing says so.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <sys/stat.h>

#include "PatientWindowFixture.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"

namespace {

class ConfigPageSaveTest : public PatientWindowTest {
protected:
    std::string IniPath() const { return home_.Root() + "/data/Calyxa 3D/CX.ini"; }
    std::string Saved(const char* key) const
    {
        return platform::IniFile(IniPath()).ReadString(cxini::Section, key, "(none)");
    }
    std::string Database() const { return home_.Root() + "/db/"; }
};

std::string Utf16WithoutMark(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii)
        out += {c, '\0'};
    return out;
}

} // namespace

// Damaged while vld runs: kept aside, and the settings read at the start
// written with the typing. Damaged before the start: vld read no settings,
// so the defaults its page shows are not written as the practice's.
TEST_F(ConfigPageSaveTest, ADamagedFileIsKeptAsideAndTheSettingsInUseAreWrittenWithTheTyping)
{
    const struct {
        const char* what;
        std::string bytes;
        bool atStart; // damaged before vld started (else while it runs)
    } cases[] = {
        {"emptied while vld runs", "", false},
        {"garbage while vld runs", "\x01\x02 junk \xFE\r\n", false},
        {"garbage at the start", "\x01\x02 junk \xFE\r\n", true},
        {"UTF-16 without its mark at the start",
         Utf16WithoutMark("[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + Database() + "\r\n"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delete window_;
        window_ = nullptr;
        for (const std::string& name : FolderEntryNames(platform::FolderOf(IniPath())))
            if (name.rfind("CX.ini.", 0) == 0)
                ::unlink((platform::FolderOf(IniPath()) + "/" + name).c_str());
        windowtest::WriteSettings(home_.Root(), Database());
        if (c.atStart)
            WriteWholeFile(IniPath(), c.bytes);
        TAppCX& w = ShownWindow();
        QTest::mouseClick(w.TBConfig, Qt::LeftButton);
        boxes_.presenter->boxes.clear();
        if (!c.atStart)
            WriteWholeFile(IniPath(), c.bytes);
        if (c.atStart) {
            // What the person types to set the workstation up again.
            TypeInto(w.PathEdit, dataPath_);
            TypeInto(w.DBPath, Database());
        }
        TypeInto(w.dbedFormID, "PD#4");
        QTest::mouseClick(w.OptionSave, Qt::LeftButton);

        if (c.atStart) {
            // Nothing was read since the start: the page holds defaults, not
            // the practice's format and numbering, and they are not written.
            const std::vector<std::string> said = Boxes();
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].rfind("The settings could not be saved.  Unable to write to " + IniPath() +
                                        " (it could not be read: ",
                                    0),
                      0u)
                << said[0];
            EXPECT_NE(said[0].find("No settings were read from it since this program started"), std::string::npos)
                << said[0];
            EXPECT_EQ(ReadWholeFile(IniPath()), c.bytes);
            EXPECT_FALSE(platform::IsRegularFile(IniPath() + ".unreadable"));
            continue;
        }
        EXPECT_EQ(ReadWholeFile(IniPath() + ".unreadable"), c.bytes);
        EXPECT_EQ(Saved(cxini::DataPath), dataPath_) << CxIni();
        EXPECT_EQ(Saved(cxini::DataBase), Database());
        EXPECT_EQ(Saved(cxini::FormID), "PD#4");
        EXPECT_EQ(Saved(cxini::AutoID), "1");
        const std::vector<std::string> said = Boxes();
        ASSERT_FALSE(said.empty());
        const std::string& notice = said.front();
        EXPECT_EQ(notice.rfind("The settings file " + IniPath() + " could not be read", 0), 0u) << notice;
        EXPECT_NE(notice.find("It is kept as it was under the name " + IniPath() + ".unreadable, and the settings in "
                              "use, with what was typed, were saved in " + IniPath() + " anew."),
                  std::string::npos)
            << notice;
        EXPECT_NE(w.Store(), nullptr);
    }
}

TEST_F(ConfigPageSaveTest, AReadOnlyFileIsNotReplacedAndTheSaveSaysSo)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    boxes_.presenter->boxes.clear();
    const std::string before = CxIni();
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    TypeInto(w.dbedFormID, "PD#4");
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The settings could not be saved.  Unable to write to " + IniPath() +
                                                " (the file is read-only)."});
    EXPECT_EQ(CxIni(), before);
    EXPECT_EQ(Text(w.dbedFormID), "PD#4") << "the typing went";
    ::chmod(IniPath().c_str(), 0644);
}

TEST_F(ConfigPageSaveTest, OnlyASavedIdFormatNumbersANewPatient)
{
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    TypeInto(w.dbedFormID, "PE#4");
    QTest::mouseClick(w.TBNewPat, Qt::LeftButton);
    TypeInto(w.FirstName, "Ann");
    TypeInto(w.LastName, "Lee");
    QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(Text(w.ID).rfind("PE", 0), std::string::npos) << Text(w.ID);
    EXPECT_EQ(Saved(cxini::FormID), "(none)");
}

TEST_F(ConfigPageSaveTest, ASaveThatWritesNothingSaysSo)
{
    ::unlink(IniPath().c_str()); // a new workstation
    TAppCX& w = ShownWindow();
    QTest::mouseClick(w.TBConfig, Qt::LeftButton);
    boxes_.presenter->boxes.clear();
    QTest::mouseClick(w.OptionSave, Qt::LeftButton);
    const std::vector<std::string> said = Boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Nothing was saved, as nothing was changed.  Neither the data path nor the database is "
                            "chosen: ",
                            0),
              0u)
        << said[0];
    EXPECT_FALSE(platform::IsRegularFile(IniPath()));
}

// The guide line at the top of the page comes, grows to three lines and goes
// as the settings change; the boxes and Save below it stay where they are,
// so that a click meant for Save lands on Save.
TEST_F(ConfigPageSaveTest, TheBoxesAndSaveStayWhereTheyAreWhateverTheGuideLineSays)
{
    const struct {
        const char* what;
        std::string settings; // "CX.ini"'s bytes
        bool guide;
    } cases[] = {
        {"set up", "[Main]\r\nDataPath=" + dataPath_ + "\r\nDataBase=" + Database() + "\r\n", false},
        {"no data path", "[Main]\r\nDataBase=" + Database() + "\r\n", true},
        {"a new workstation", "[Main]\r\n", true},
        {"unreadable", "\x01\x02 junk \xFE\r\n", true},
    };
    std::vector<QRect> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delete window_;
        window_ = nullptr;
        WriteWholeFile(IniPath(), c.settings);
        TAppCX& w = ShownWindow();
        w.resize(900, 700);
        QTest::mouseClick(w.TBConfig, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.ConfigGuide->text().isEmpty(), !c.guide) << w.ConfigGuide->text().toStdString();
        const std::vector<QRect> places = {w.PathEdit->geometry(), w.DBPath->geometry(), w.AutoID->geometry(),
                                           w.OptionSave->geometry()};
        if (first.empty())
            first = places;
        for (size_t k = 0; k < places.size(); ++k)
            EXPECT_EQ(places[k].topLeft(), first[k].topLeft()) << "control " << k;
        // A page that fits its window has nothing to scroll to.
        if (!c.guide) {
            w.resize(900, 900);
            auto* scroll = w.findChild<QScrollArea*>("ConfigScroll");
            ASSERT_NE(scroll, nullptr);
            QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() == 0; }, 10000);
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
                << "the page is " << scroll->widget()->height() << " px high in a view of "
                << scroll->viewport()->height();
        }
    }
}

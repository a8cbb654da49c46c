// The session's end (logout, shutdown: SIGTERM) as a person meets it, with
// the built program and its boxes on the screen: nothing waits for an
// answer, the program ends, and typing it could not save is kept in a file
// of the user's state folder that the log names and the next start shows.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "Workstation.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/XDesktop.h"

namespace {

class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xdesktop::Available())
            GTEST_SKIP() << "needs an X display with xdotool and xprop";
        windowtest::PrepareApplication();
    }
    // The Info page of a new patient, shown; the window's X id.
    static std::string StartNewPatient(Workstation& station)
    {
        const std::string window = station.Start({"-New"});
        EXPECT_FALSE(window.empty());
        EXPECT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; }, 180000))
            << station.Pages();
        return window;
    }
    // First Name, then Last Name.
    static void TypeNames(Workstation& station, const std::string& window, const std::string& first,
                          const std::string& last)
    {
        EXPECT_TRUE(station.TabTo(window, "FirstName"));
        station.Type(window, first);
        if (last.empty())
            return;
        EXPECT_TRUE(station.TabTo(window, "LastName"));
        station.Type(window, last);
    }
    long long Count(const std::string& where)
    {
        return PatientDatabase::Open(database_)
            ->Db()
            .Query("SELECT COUNT(*) FROM Patient WHERE " + where)
            .Rows[0][0]
            .AsInteger();
    }

    TempFolder folder_{"/tmp", "vld-session-end-"};
    std::string database_ = folder_.Root() + "/";
};

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST_F(SessionEndTest, NoBoxWaitsAndWhatCannotBeSavedIsKeptAndShownAtTheNextStart)
{
    const struct {
        const char* name;
        const char* settings;
        const char* last;
        const char* id;     // typed into the ID box, when not empty; a folder of it is in the data path
        std::string why;    // "<folder>" stands for that folder
    } cases[] = {
        {"a new patient without a last name", "", "", "", "Last Name is required."},
        {"\"Auto Number\" while automatic IDs are off", "AutoID=0\r\n", "lee", "",
         "The patient ID \"Auto Number\" cannot name a patient folder: vld gives that name to a new patient whose "
         "ID is still to come."},
        // A question nobody saw is no reason: it is given in plain words.
        {"a typed ID whose folder is in the data path", "", "lee", "000777",
         "The folder <folder> is already in the data path.  It holds no \"File.INI\", but 1 file: "
         "\"Upper210524000000-00.ply\".  A new patient takes a folder that is already there only when you say so, "
         "and vld was ended without asking you."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workstation station(database_, c.settings);
        station.ShowBoxes();
        std::string why = c.why;
        if (*c.id) {
            const std::string folder = station.Home() + "/data/patients/" + c.id;
            ::mkdir(folder.c_str(), 0777);
            WriteWholeFile(folder + "/Upper210524000000-00.ply", "their model");
            why.replace(why.find("<folder>"), 8, folder);
        }
        const std::string window = StartNewPatient(station);
        TypeNames(station, window, "mary", c.last);
        if (*c.id) {
            EXPECT_TRUE(station.TabTo(window, "ID"));
            station.Type(window, c.id);
        }

        // A box on the screen would hold the program until someone answered it.
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_FALSE(station.Running());
        EXPECT_EQ(Count("1 = 1"), 0) << "saved, or a placeholder left";
        const std::vector<std::string> kept = station.KeptTyping();
        ASSERT_EQ(kept.size(), 1u);
        const std::string text = ReadWholeFile(kept[0]);
        EXPECT_NE(text.find("\n\nWhy: " + why + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nFirst Name: Mary\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nLast Name: " + std::string(*c.last ? "Lee" : "") + "\n"), std::string::npos) << text;
        EXPECT_EQ(ModeOf(kept[0]), 0600u);
        EXPECT_NE(station.Log().find(" Typing that could not be saved at the session's end is kept in \"" + kept[0] +
                                     "\".\n"),
                  std::string::npos)
            << station.Log();
        EXPECT_EQ(station.Log().find("Mary"), std::string::npos) << "the log names the patient";

        // The next start says where it is, once.
        station.ShowBoxes(false);
        ASSERT_FALSE(station.Start().empty());
        ASSERT_TRUE(onscreen::WaitUntil([&] { return !station.Boxes().empty(); }, 180000));
        const std::string boxes = station.Boxes();
        EXPECT_EQ(boxes.rfind("VLD Model Conversion Utility\tWarning\tOK\tWhen vld was ended on ", 0), 0u) << boxes;
        const std::string tail = ", what was typed for the new patient Mary" + std::string(*c.last ? " Lee" : "") +
                                 " could not be saved.  It is kept, with the reason, in the file " + kept[0] + ".\n";
        EXPECT_EQ(boxes.size() > tail.size() ? boxes.substr(boxes.size() - tail.size()) : boxes, tail);
        EXPECT_EQ(station.Stop(), 0);
        ASSERT_FALSE(station.Start().empty());
        EXPECT_EQ(station.Stop(), 0);
        EXPECT_EQ(station.Boxes(), boxes);
        EXPECT_EQ(station.KeptTyping(), kept);
    }
}

TEST_F(SessionEndTest, ABoxOnTheScreenIsClosedAndTheProgramEnds)
{
    Workstation station(database_);
    station.ShowBoxes();
    const std::string window = StartNewPatient(station);
    TypeNames(station, window, "mary", "");
    // Closed by the window manager: "Do you want to save the new patient?" is on the screen.
    xdesktop::PressKey(window, "alt+F4");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return xdesktop::WindowsOf(station.Pid()).size() == 2; }, 180000))
        << "awaited the question over the window; vld's windows:\n" << xdesktop::WindowsSaid(station.Pid());

    EXPECT_EQ(station.Stop(), 0);
    EXPECT_EQ(Count("1 = 1"), 0);
    const std::vector<std::string> kept = station.KeptTyping();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(ReadWholeFile(kept[0]).find("\nFirst Name: Mary\n"), std::string::npos) << ReadWholeFile(kept[0]);
}

// The notice of kept typing at the next start opens over the program's
// window, once the window manager has put the window in place.
TEST_F(SessionEndTest, TheNoticeOfKeptTypingOpensOverTheWindow)
{
    Workstation station(database_);
    const std::string window = StartNewPatient(station);
    TypeNames(station, window, "mary", "");
    EXPECT_EQ(station.Stop(), 0);
    ASSERT_EQ(station.KeptTyping().size(), 1u);

    station.ShowBoxes();
    station.Launch();
    std::vector<std::string> windows;
    ASSERT_TRUE(onscreen::WaitUntil([&] { return (windows = xdesktop::WindowsOf(station.Pid())).size() == 2; },
                                    180000))
        << "awaited the notice over the window; vld's windows:\n" << xdesktop::WindowsSaid(station.Pid());
    // The window's caption names the program's part; the box's is the program's name.
    const bool boxFirst = xdesktop::Title(windows[0], "_NET_WM_NAME") == "VLD Model Conversion Utility";
    const std::string notice = windows[boxFirst ? 0 : 1];
    const std::string shown = windows[boxFirst ? 1 : 0];
    EXPECT_EQ(xdesktop::Title(shown, "_NET_WM_NAME"), "VLD Model Conversion Utility Patient Info");
    const QPoint off = xdesktop::Geometry(notice).center() - xdesktop::Geometry(shown).center();
    EXPECT_LE(std::abs(off.x()), 20) << off.x() << ", " << off.y();
    EXPECT_LE(std::abs(off.y()), 40) << off.x() << ", " << off.y();
    xdesktop::PressKey(notice, "Return");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return xdesktop::WindowsOf(station.Pid()).size() == 1; }, 180000))
        << "the notice stayed; vld's windows:\n" << xdesktop::WindowsSaid(station.Pid());
    EXPECT_EQ(station.Stop(), 0);
}

// Typing over a patient that another workstation changed or deleted since it
// was opened: the session's end keeps it, and the reason is said as it is,
// not as the question a person would have been asked.
TEST_F(SessionEndTest, TypingOverAPatientChangedOrDeletedElsewhereIsKeptWithItsReason)
{
    const std::string deleted = "The patient AnnXyz Lee (0003) was deleted on another workstation since you opened "
                                "it here, so your changes were not saved.";
    const struct {
        const char* name;
        std::function<void(PatientDatabase&, long long key)> elsewhere;
        std::string why;
    } cases[] = {
        {"changed",
         [](PatientDatabase& store, long long key) {
             PatientRecord theirs;
             ASSERT_TRUE(store.LoadRecord(key, theirs));
             theirs.Set("MName", "Other");
             AutoIdSettings off;
             off.Enabled = false;
             store.SavePatient(theirs, off);
         },
         "The patient AnnXyz Lee (0003) was changed on another workstation since you opened it here, so your "
         "changes were not saved."},
        {"deleted", [](PatientDatabase& store, long long key) { store.DeletePatient(key); },
         deleted + "  They are saved as a new patient only when you say so, and vld was ended without asking you."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder("/tmp", "vld-session-end-");
        const std::string database = folder.Root() + "/";
        PatientRecord fields;
        fields.Set("FName", "Ann");
        fields.Set("LName", "Lee");
        const long long key = PatientDatabase::Open(database)->SaveImportedPatient(0, "0003", fields);
        Workstation station(database);
        const std::string window = station.Start();
        ASSERT_FALSE(window.empty());
        // Found from the search box, opened with Enter; typed onto the first name.
        station.Type(window, "Lee");
        xdesktop::PressKey(window, "Return");
        ASSERT_TRUE(onscreen::WaitUntil([&] { return station.Pages().find("Info") != std::string::npos; }, 180000));
        station.Type(window, "Xyz");
        c.elsewhere(*PatientDatabase::Open(database), key);

        EXPECT_EQ(station.Stop(), 0);
        const std::vector<std::string> kept = station.KeptTyping();
        ASSERT_EQ(kept.size(), 1u);
        const std::string text = ReadWholeFile(kept[0]);
        EXPECT_NE(text.find("\n\nWhy: " + c.why + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nFirst Name: AnnXyz\n"), std::string::npos) << text;
    }
}

/*
 * Builds each small dialog of the app against patient folders made in a temporary home, then
 * drives it in code: list rows are selected, button handlers are called or buttons clicked, and
 * the test reads back result(), the widgets' state and the message boxes caught by the fixture's
 * presenter scope. The fixture sets the short date format to m/d/yyyy before any dialog exists, so
 * every expected row and label text with a date depends on it. FormatVersionText is checked alone,
 * as a table of version triples.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "Aboutdialog.h"
#include "App3dTestSupport.h"
#include "Cx3dfiledialog.h"
#include "Movetodest1.h"
#include "Newpatientactiondialog.h"
#include "SeriesInfo.h"
#include "Seriesopendialog.h"
#include "StoreTestSupport.h"
#include "platform/DateTime.h"
#include "platform/tests/TestHome.h"

namespace {

using platform::EncodeDate;

class SmallDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app3dtest::EnsureApp();
        // Expected texts such as "5/24/2021" and "3/1/2019" are written in this format, so it has
        // to be set before any dialog formats a date.
        platform::SetShortDateFormat("m/d/yyyy");
        data = home.Root() + "/patients";
        std::filesystem::create_directories(data);
    }
    // A patient with upper models on the given days.
    std::string Patient(const std::string& name, std::initializer_list<platform::TDateTime> days)
    {
        const std::string dir = data + "/" + name;
        app3dtest::MakeBarePatient(dir, name);
        for (platform::TDateTime day : days)
            exportfixture::WriteModel(dir + "/Upper" + FormatSeriesDate(day) + "000000-00.ply");
        return dir;
    }
    static QStringList Rows(const QListWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
    TestHome home{TestHome::Folders::Settings};
    // Message boxes land in boxes.presenter->boxes, where the tests count them and read their
    // text.
    testenv::PresenterScope boxes;
    std::string data;
};

TEST_F(SmallDialogsTest, MoveSeriesListsFoldersOnlyAndRefusesADestinationWithTheSameDate)
{
    const platform::TDateTime day = EncodeDate(2021, 5, 24);
    const std::string self = Patient("300", {day});
    Patient("100", {EncodeDate(2020, 1, 2)});
    Patient("200", {day});
    // A file beside the patient folders; the folder list expected below has only the three
    // patients, so files must not be listed.
    WriteTextFile(data + "/DUVadidudo.INI", "[AnalysisData]\r\n");

    TMoveToDest dialog(nullptr, self, SeriesInfo("Final & done", day), data + "/");
    EXPECT_EQ(dialog.windowTitle(), "Move Series");
    // The label holds the patient ID from the folder, the series name with "&" kept as is, and the
    // date in m/d/yyyy.
    EXPECT_EQ(dialog.SeriesLabel->text(), "Patient #300: Final & done (5/24/2021)");
    EXPECT_EQ(Rows(dialog.PatientIDList), (QStringList{"100", "200", "300"}));
    EXPECT_FALSE(dialog.MoveButton->isEnabled());
    EXPECT_EQ(dialog.GetDestinationDirectory(), "");
    // With no row chosen the button is disabled, and calling its handler directly still leaves
    // result() at 0.
    dialog.MoveButtonClick(); // nothing chosen: nothing happens
    EXPECT_EQ(dialog.result(), 0);

    // "200" has a series on the same day, and "300" is the series' own patient, which holds it;
    // each is refused with a box.
    for (const char* busy : {"200", "300"}) {
        dialog.PatientIDList->findItems(busy, Qt::MatchExactly).front()->setSelected(true);
        EXPECT_TRUE(dialog.MoveButton->isEnabled());
        dialog.MoveButtonClick();
        EXPECT_EQ(dialog.result(), 0) << busy;
    }
    // Two refusals give two boxes; the first one's text is checked.
    ASSERT_EQ(boxes.presenter->boxes.size(), 2u);
    EXPECT_EQ(boxes.presenter->boxes[0].text,
              "A series with the same date already exists in the selected destination directory.");

    dialog.PatientIDList->findItems("100", Qt::MatchExactly).front()->setSelected(true);
    // The destination is the data path plus the chosen folder name, with no trailing slash.
    EXPECT_EQ(dialog.GetDestinationDirectory(), data + "/100");
    dialog.MoveButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SmallDialogsTest, SeriesOpenListsTheOldestFirstAndAnswersWithTheChosenRow)
{
    // Dates are given newest first; the rows are expected oldest first.
    const std::string dir = Patient("1", {EncodeDate(2021, 5, 25), EncodeDate(2019, 3, 1)});
    // Only the 2021 series gets a name, so its row reads "Final (5/25/2021)" while the other shows
    // just its date.
    WriteSeriesNames(dir, {SeriesInfo("Final", EncodeDate(2021, 5, 25))});
    TSeriesOpenDialog dialog(nullptr, dir);
    EXPECT_EQ(dialog.windowTitle(), "Select Series");
    EXPECT_EQ(Rows(dialog.ModelSeriesList), (QStringList{"3/1/2019", "Final (5/25/2021)"}));
    EXPECT_TRUE(dialog.ImageSeriesList->isHidden());
    EXPECT_FALSE(dialog.OpenButton->isEnabled());
    EXPECT_EQ(dialog.GetSelectedSeries().Date, 0);

    // Row 1 is the newer, named series, since the older one sorts to row 0.
    dialog.ModelSeriesList->item(1)->setSelected(true);
    EXPECT_TRUE(dialog.OpenButton->isEnabled());
    EXPECT_EQ(dialog.GetSelectedSeries().Name, "Final");
    EXPECT_EQ(dialog.GetSelectedSeries().Date, EncodeDate(2021, 5, 25));
    dialog.OpenButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A patient with no series gives an empty list; OK stays disabled, its handler leaves result()
    // at 0, and the chosen series has an empty name.
    TSeriesOpenDialog empty(nullptr, Patient("2", {}));
    EXPECT_EQ(empty.ModelSeriesList->count(), 0);
    EXPECT_FALSE(empty.OpenButton->isEnabled());
    empty.OpenButtonClick();
    EXPECT_EQ(empty.result(), 0);
    EXPECT_EQ(empty.GetSelectedSeries().Name, "");
}

TEST_F(SmallDialogsTest, NewPatientTakesModelFilesAndArchivesOnly)
{
    TNewPatientActionDialog dialog(nullptr, home.Root());
    EXPECT_EQ(dialog.windowTitle(), "New Patient");
    EXPECT_TRUE(dialog.ScanButton->isHidden());
    // The unique_ptr owns each QMimeData, so it is freed at the end of the statement that uses it.
    auto drag = [](const char* path) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        return std::unique_ptr<QMimeData>(data);
    };
    // Acceptance goes by extension, in either letter case: .txt is refused, .STL and .vld are
    // taken.
    EXPECT_FALSE(dialog.AcceptsDrag(drag("/x/notes.txt").get()));
    EXPECT_TRUE(dialog.AcceptsDrag(drag("/x/upper.STL").get()));
    EXPECT_TRUE(dialog.AcceptsDrag(drag("/x/patient.vld").get()));

    // A drop of nothing importable still asks for the import, with no files.
    dialog.TakeDrop(drag("/x/notes.txt").get());
    EXPECT_TRUE(dialog.ImportRequested);
    EXPECT_TRUE(dialog.DroppedFiles.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TNewPatientActionDialog second(nullptr, home.Root());
    // The dropped model path is kept exactly as given, lower-case extension included.
    second.TakeDrop(drag("/x/upper.stl").get());
    EXPECT_EQ(second.DroppedFiles, std::set<std::string>{"/x/upper.stl"});
    TNewPatientActionDialog third(nullptr, home.Root());
    third.ImportButton->click();
    EXPECT_TRUE(third.ImportRequested);
    EXPECT_FALSE(third.ScanRequested);
}

TEST_F(SmallDialogsTest, ArchiveChoiceNamesThePatientAndOffersImportOnlyWithVld)
{
    const std::string dir = data + "/p";
    app3dtest::MakeBarePatient(dir, "77");
    // The last argument false leaves the ChartKeeper import disabled; true below enables it.
    TCX3DFileDialog without(nullptr, dir + "/", false);
    EXPECT_EQ(without.windowTitle(), "Open Patient Archive");
    // The name and ID come from the patient file MakeBarePatient wrote into the folder.
    EXPECT_EQ(without.PatientLabel->text(), "3D Models for Patient Ann Lee (77)");
    EXPECT_FALSE(without.ImportChartKeeperButton->isEnabled());
    EXPECT_TRUE(without.ImportDataPathButton->isHidden());
    EXPECT_TRUE(without.ChooseDataPathButton->isHidden());
    without.ViewButton->click();
    EXPECT_TRUE(without.ViewRequested);
    EXPECT_FALSE(without.ImportRequested);
    EXPECT_EQ(without.result(), QDialog::Accepted);

    TCX3DFileDialog with(nullptr, dir + "/", true);
    EXPECT_TRUE(with.ImportChartKeeperButton->isEnabled());
    with.ImportChartKeeperButton->click();
    EXPECT_TRUE(with.ImportRequested);
    EXPECT_FALSE(with.ViewRequested);
}

// A triple with any non-zero part prints alone as dotted numbers; all zeros append the build
// string in parentheses; a null pointer gives "Unknown setup version" with the build.
TEST(FormatVersionText, VersionLines)
{
    const int release[3] = {6, 7, 24};
    const int some[3] = {0, 0, 1};
    const int zeros[3] = {0, 0, 0};
    const std::string build = "6.7.24-0-g1d3a55d";
    EXPECT_EQ(FormatVersionText(release, build), "6.7.24");
    EXPECT_EQ(FormatVersionText(some, build), "0.0.1");
    EXPECT_EQ(FormatVersionText(zeros, build), "0.0.0 (6.7.24-0-g1d3a55d)");
    EXPECT_EQ(FormatVersionText(nullptr, build), "Unknown setup version (6.7.24-0-g1d3a55d)");
}

TEST_F(SmallDialogsTest, AboutShowsTheEditionAndAnUpdateCheckWithoutLibraryStaysOpen)
{
    TAboutDialog about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About VLD Model Conversion Utility");
    EXPECT_TRUE(about.FullImage->isHidden());
    EXPECT_TRUE(about.ViewerImage->isHidden());
    EXPECT_TRUE(about.TarnwickLink->isHidden());
    EXPECT_TRUE(about.PhoneLabel->isHidden());
    EXPECT_FALSE(about.VLDDisclaimer->text().isEmpty());
    EXPECT_FALSE(about.Version->text().isEmpty());
    // With no update library the check shows one box and the dialog stays open, neither closed nor
    // accepted.
    about.UpdateButton->click();
    EXPECT_FALSE(about.IsCloseRequested());
    EXPECT_EQ(about.result(), 0);
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, "Feature not supported for the current product.");
}

TEST_F(SmallDialogsTest, AboutPictureFollowsTheScreenDensity)
{
    // The 192 ppi override holds only while the dialog is built and is reset to 0 at once so later
    // dialogs use the real density; the picture is read afterwards.
    TZELForm::SetScreenPixelsPerInchOverride(192);
    TAboutDialog about(nullptr);
    TZELForm::SetScreenPixelsPerInchOverride(0);
    const QPixmap picture = about.VLDImage->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(picture.width(), 400);
    EXPECT_EQ(picture.height(), 180);
}

} // namespace

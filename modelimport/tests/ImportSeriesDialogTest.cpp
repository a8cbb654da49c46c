/*
 * Tests the dialog that picks series from an unpacked archive for import into a target patient. It
 * lists the series and chooses the ID from the archive or the file name, writing it into File.INI.
 * It then asks about replacing existing series in date order, and the patient mismatch dialog
 * follows only when patient data differ. SetUp makes source and target patients that differ only
 * in case and blanks, gives the source series on 5 and 9 March 2024, and swaps the mismatch runner
 * for one that records its labels and returns mismatchAnswer. TearDown restores the runner and the
 * date format.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "ImportSeriesDialog.h"
#include "ImportTestSupport.h"
#include "InstallImportDialogs.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/Patini.h"
#include "platform/DateTime.h"
#include "platform/VclExceptions.h"
#include "platform/tests/TempFolder.h"

using namespace importtest;
using platform::MessageBoxResult;

namespace {

platform::TDateTime March(int day)
{
    return platform::EncodeDate(2024, 3, day);
}

void AddSeries(const std::string& directory, int day)
{
    // Pads the day to two digits: day 5 gives Upper240305000000-00.ply, day 9 gives
    // Upper240309000000-00.ply.
    WriteText(directory + "/Upper2403" + (day < 10 ? "0" : "") + std::to_string(day) + "000000-00.ply", "x");
}

class ImportSeriesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        platform::SetShortDateFormat("m/d/yyyy");
        source = folder.Root() + "/source";
        target = folder.Root() + "/target";
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(target);
        MakePatient(source, "P7", "Ann", "Lee");
        // The same ID and names as the source apart from case and blanks, so by default no
        // mismatch dialog is expected.
        MakePatient(target, "p7 ", "ANN", " lee");
        AddSeries(source, 5);
        AddSeries(source, 9);
        // The runner is a captureless lambda, so it reaches the fixture only through static
        // members. The statics are reset right after it is installed, since they outlive each
        // test.
        previousRunner = SetPatientMismatchRunner([](TPatientMismatchDialog& d) {
            mismatchShown.push_back(d.SourcePatientLabel->text().toStdString() + " | " +
                                    d.DestinationPatientLabel->text().toStdString());
            return mismatchAnswer;
        });
        mismatchShown.clear();
        mismatchAnswer = QDialog::Rejected;
    }
    void TearDown() override
    {
        SetPatientMismatchRunner(previousRunner);
        platform::SetShortDateFormat("");
    }
    // The target callback hands back the folder passed as userData and ignores its second
    // argument.
    static std::string Target(void* userData, std::string)
    {
        return *static_cast<std::string*>(userData);
    }
    // Message box texts in the order they were shown.
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.presenter->boxes)
            texts.push_back(box.text);
        return texts;
    }

    TempFolder folder {"/tmp", "vld-import-series-"};
    testenv::PresenterScope boxes;
    std::string source;
    std::string target;
    PatientMismatchRunner previousRunner = nullptr;
    static inline std::vector<std::string> mismatchShown;
    static inline int mismatchAnswer = QDialog::Rejected;
};

} // namespace

TEST_F(ImportSeriesDialogTest, ListsTheSeriesAndChoosesTheId)
{
    TImportSeriesDialog dialog(nullptr, source, "A17.vld", nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Import Series");
    EXPECT_EQ(dialog.PatientLabel->text(), "Import 3D Models from Patient Ann Lee (P7)");
    ASSERT_EQ(dialog.SeriesList->count(), 2);
    // The series dates show in the m/d/yyyy format set in SetUp; every series starts checked.
    EXPECT_EQ(dialog.SeriesList->item(0)->text(), "3/5/2024");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dialog.SeriesList->item(i)->checkState(), Qt::Checked);

    dialog.UseFileNameAsID->setChecked(true);
    // The click handler is called by hand after setChecked. ChosenID is then either the file name
    // without ".vld" or the archive's own ID.
    dialog.UseFileNameAsIDClick();
    EXPECT_EQ(dialog.ChosenID(), "A17");
    dialog.UseFileNameAsID->setChecked(false);
    dialog.UseFileNameAsIDClick();
    EXPECT_EQ(dialog.ChosenID(), "P7");

    dialog.SeriesList->item(1)->setCheckState(Qt::Unchecked);
    dialog.ImportAllSeries->setChecked(true);
    // Importing all checks every series and disables the list. Unchecking it enables the list
    // again but leaves the checks.
    dialog.ImportAllSeriesClick();
    EXPECT_FALSE(dialog.SeriesList->isEnabled());
    EXPECT_FALSE(dialog.ChooseSeriesLabel->isEnabled());
    EXPECT_EQ(dialog.SeriesList->item(1)->checkState(), Qt::Checked);
    dialog.ImportAllSeries->setChecked(false);
    dialog.ImportAllSeriesClick();
    EXPECT_TRUE(dialog.SeriesList->isEnabled());
    EXPECT_EQ(dialog.SeriesList->item(1)->checkState(), Qt::Checked);

    // The selection writes the chosen ID into the unpacked "File.INI".
    dialog.UseFileNameAsID->setChecked(true);
    dialog.UseFileNameAsIDClick();
    dialog.SeriesList->item(0)->setCheckState(Qt::Unchecked);
    // Only 9 March is left checked. Reading the selection also writes the ID "A17" into the
    // source's File.INI.
    const SeriesInfoSet selected = dialog.GetSelectedSeries();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->Date, March(9));
    EXPECT_EQ(TPatientINI(source).ID, "A17");

    // Import is offered only while it would bring a series in.
    EXPECT_TRUE(dialog.ImportButton->isEnabled());
    dialog.SeriesList->item(1)->setCheckState(Qt::Unchecked);
    // With both series unchecked there is nothing to import until "import all" is checked.
    EXPECT_FALSE(dialog.ImportButton->isEnabled());
    dialog.ImportAllSeries->setChecked(true);
    dialog.ImportAllSeriesClick();
    EXPECT_TRUE(dialog.ImportButton->isEnabled());
}

TEST_F(ImportSeriesDialogTest, ASourceWithoutPatientDataIsRefused)
{
    std::filesystem::remove(source + "/File.INI");
    try {
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", nullptr, nullptr);
        // Reached only if the constructor returned.
        FAIL() << "no exception";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message(),
                  "The chosen patient to import from does not contain any VLD Model Conversion Utility patient data.");
    }
}

TEST_F(ImportSeriesDialogTest, ReplaceQuestionsComeInDateOrderBeforeTheMismatchDialog)
{
    AddSeries(target, 5);
    AddSeries(target, 9);
    const std::string q5 = "The series 3/5/2024 already exists.\r\nDo you want to replace it?";
    const std::string q9 = "The series 3/9/2024 already exists.\r\nDo you want to replace it?";

    // No at the first question ends the click there.
    {
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", Target, &target);
        // With No to the first question, the question for 9 March is never asked.
        boxes.presenter->answer = MessageBoxResult::No;
        dialog.ImportButtonClick();
        EXPECT_EQ(Questions(), std::vector<std::string> {q5});
        EXPECT_EQ(boxes.presenter->boxes[0].icon, platform::MessageBoxIcon::Warning);
        EXPECT_EQ(boxes.presenter->boxes[0].buttons, platform::MessageBoxButtons::YesNo);
        EXPECT_EQ(boxes.presenter->boxes[0].owner, &dialog);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    // Yes to both; the same patient (case and blanks aside): no mismatch dialog.
    boxes.presenter->boxes.clear();
    boxes.presenter->answer = MessageBoxResult::Yes;
    {
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", Target, &target);
        dialog.ImportButtonClick();
        EXPECT_EQ(Questions(), (std::vector<std::string> {q5, q9}));
        EXPECT_TRUE(mismatchShown.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Another patient: the mismatch dialog decides.
    MakePatient(target, "Q1", "Bob", "Ray");
    for (int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        mismatchAnswer = answer;
        mismatchShown.clear();
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", Target, &target);
        dialog.ImportButtonClick();
        ASSERT_EQ(mismatchShown.size(), 1u);
        // A patient without a birth date shows none.
        EXPECT_EQ(mismatchShown[0], "New patient information: #P7; Ann Lee; birth date  | "
                                    "Existing patient information: #Q1; Bob Ray; birth date ");
        EXPECT_EQ(dialog.result() == QDialog::Accepted, answer == QDialog::Accepted);
    }
}

// The question names the patient's series that Yes replaces, under the
// patient's name, and, when the archive's series will take another name, that
// name too (the archive names a series nowhere when its names file lacks it:
// the patient's name then stays).
TEST_F(ImportSeriesDialogTest, TheReplaceQuestionNamesThePatientsSeriesAndTheNameItWillHave)
{
    AddSeries(target, 5);
    const char* const NotRecorded = nullptr;
    const struct {
        const char* patient; // the patient's name of the series of 3/5/2024
        const char* archive; // the archive's, or NotRecorded
        std::string question;
    } cases[] = {
        {"Before lab", "Lab scan",
         "The series Before lab (3/5/2024) already exists.\r\nDo you want to replace it with the series Lab scan of "
         "the archive?"},
        {"Lab scan", "Lab scan", "The series Lab scan (3/5/2024) already exists.\r\nDo you want to replace it?"},
        {"", "", "The series 3/5/2024 already exists.\r\nDo you want to replace it?"},
        {"Before lab", NotRecorded, "The series Before lab (3/5/2024) already exists.\r\nDo you want to replace it?"},
        {"Before lab", "lab scan",
         "The series Before lab (3/5/2024) already exists.\r\nDo you want to replace it with the series lab scan of "
         "the archive?"},
        {"", "Lab scan",
         "The series 3/5/2024 already exists.\r\nDo you want to replace it with the series Lab scan of the archive?"},
        {"Before lab", "",
         "The series Before lab (3/5/2024) already exists.\r\nDo you want to replace it with the unnamed series of "
         "the archive?"},
    };
    boxes.presenter->answer = MessageBoxResult::No;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.patient) + " <- " + (c.archive ? c.archive : "(not recorded)"));
        WriteSeriesNames(target, {SeriesInfo(c.patient, March(5))});
        // The names file is removed each time and rewritten only when the archive records names,
        // so NotRecorded leaves it absent.
        std::filesystem::remove(source + "/" + SeriesInfoFileName);
        if (c.archive)
            WriteSeriesNames(source, {SeriesInfo(c.archive, March(5)), SeriesInfo("Other", March(9))});
        boxes.presenter->boxes.clear();
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", Target, &target);
        // Clicking the button itself, not the handler, checks that the click reaches the same
        // questions.
        dialog.ImportButton->click();
        EXPECT_EQ(Questions(), std::vector<std::string> {c.question});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(ImportSeriesDialogTest, OnlyAValueTheArchiveHoldsCanMakeItAnotherPatient)
{
    {
        // A target with the same ID and a birth date of 31 December 1999, saved before the cases
        // run.
        TPatientINI existing(target);
        existing.ID = "P7";
        existing.BirthDate = platform::EncodeDate(1999, 12, 31);
        existing.Save();
    }
    struct Case {
        const char* first;
        const char* last;
        int birthDay; // of December 1999; 0: none
        bool asked;
    };
    const Case cases[] = {
        {"", "", 0, false},    // an anonymised archive: the ID alone
        {"ann", "", 31, false}, // what it holds agrees
        {"Joan", "", 0, true},  // another first name
        {"", "", 30, true},     // another birth date
    };
    for (const Case& c : cases) {
        TPatientINI archive(source);
        archive.FirstName = c.first;
        archive.LastName = c.last;
        // 0 stands for no birth date in the archive.
        archive.BirthDate = c.birthDay ? platform::EncodeDate(1999, 12, c.birthDay) : 0;
        archive.Save();
        mismatchShown.clear();
        TImportSeriesDialog dialog(nullptr, source, "P7.vld", Target, &target);
        dialog.ImportButtonClick();
        EXPECT_EQ(mismatchShown.size(), c.asked ? 1u : 0u) << c.first << "/" << c.birthDay;
    }
}

TEST_F(ImportSeriesDialogTest, WithoutATargetNothingIsAsked)
{
    AddSeries(target, 5);
    const std::string empty;
    // A null target with no callback, and a callback returning an empty path, both mean there is
    // no target to compare with.
    for (auto* userData : {static_cast<const std::string*>(nullptr), &empty}) {
        TImportSeriesDialog dialog(nullptr, source, "A17.vld", userData ? Target : nullptr,
                                   const_cast<std::string*>(userData));
        dialog.ImportButtonClick();
        EXPECT_TRUE(boxes.presenter->boxes.empty());
        EXPECT_TRUE(mismatchShown.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(ImportSeriesDialogTest, InstalledDialogsCarryTheChoicesWithoutShowing)
{
    ModelImportDialogs dialogs;
    bool useFileName = true;
    bool importAll = true;
    std::set<platform::TDateTime> dates;
    // The flags are set true beforehand and stay so. Both dates come back, and the ID taken from
    // the file name, "B2", is written to File.INI.
    ASSERT_TRUE(dialogs.ChooseArchiveSeries(source, "B2.vld", nullptr, nullptr, false, useFileName, importAll, dates));
    EXPECT_EQ(dates, (std::set<platform::TDateTime> {March(5), March(9)}));
    EXPECT_TRUE(useFileName);
    EXPECT_TRUE(importAll);
    EXPECT_EQ(TPatientINI(source).ID, "B2");

    InstallImportDialogs();
    EXPECT_NE(dynamic_cast<ModelImportDialogs*>(&CurrentImportDialogs()), nullptr);
    // Resets the installed dialogs so later tests do not see them.
    SetImportDialogs(nullptr);
}

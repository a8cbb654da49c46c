/*
 * Tests of the Tools window (TTools) run against a sample data path, on a real display. The
 * ToolsWindow fixture builds a data path that holds the sample patient 000123, a second patient
 * "Other" and a stray notes.txt. Its Open builds the window for an ID, shows it at its design size
 * and waits until it is on screen. Each test drives one command, by a direct call or a click,
 * answers its modal dialogs through OnNextModal or scripted presenters, and then checks files on
 * disk, list rows, the Memo1 log, the boxes recorded by PresenterScope and IsPatientChanged. Tree
 * snapshots a folder as path to bytes, so a test can show that nothing was written.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDialog>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "platform/tests/OnScreen.h"
#include "app3d/Movetodest1.h"
#include "app3d/Tools1.h"
#include "patientstore/Patini.h"
#include "patientstore/Changeseries.h"
#include "patientstore/ImportFiles.h"
#include "platform/FileDialog.h"
#include "common/vtkPLYReaderD.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/SeriesInfo.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

using platform::MessageBoxResult;

// Each row's text, top to bottom, as std::string.
std::vector<std::string> Rows(const QListWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(platform::FromQString(list->item(i)->text()));
    return rows;
}

// The lowest y of the model in a PLY file. GetBounds() gives {xmin, xmax, ymin, ymax, zmin, zmax},
// so index 2 is ymin. The swap tests use it to tell whether a model lies above y = -1.
double MinY(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkPLYReaderD>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput()->GetBounds()[2];
}

// The share of the model's pixels (those not of the black background) that
// are drawn all but white: a texture washed out by too much light.
double WashedOutShare(const QImage& image)
{
    // Model pixels are those apptest::IsModelPixel accepts. A pixel counts as white only if its
    // smallest channel is at least 245, so (250, 248, 246) counts and (250, 240, 250) does not.
    int model = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (!apptest::IsModelPixel(p))
                continue;
            ++model;
            white += std::min({qRed(p), qGreen(p), qBlue(p)}) >= 245;
        }
    // An image without any model pixel gives 1.0, the worst share, so a blank grab fails the
    // test's "below 0.02" check.
    return model > 0 ? double(white) / model : 1.0;
}

class ToolsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body.
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display with OpenGL";
        // Held by unique_ptr so that a test can drop the data path and build a fresh one, as the
        // gone-folder test does for each case.
        data = std::make_unique<apptest::SampleDataPath>();
        other = MakeSamplePatient(data->Path(), "Other");
        // A plain file in the data path. The ID list must not show it, as the first test's rows
        // confirm.
        WriteWholeFile(data->Path() + "notes.txt", "not a patient");
    }
    // Builds, shows and waits for the window on the given ID. A vcl::Exception from the
    // constructor is recorded with its message and then rethrown, so the test stops.
    std::unique_ptr<TTools> Open(const std::string& id)
    {
        std::unique_ptr<TTools> tools;
        try {
            tools = std::make_unique<TTools>(nullptr, id, 1.0);
        } catch (const vcl::Exception& e) {
            ADD_FAILURE() << e.Message();
            throw;
        }
        // Shown without its modal run, which the owner rules expect.
        tools->FSkipOwnerCheck = true;
        // 860 x 614 is the window's design size.
        tools->resize(860, 614);
        tools->show();
        onscreen::WaitUntil([&] { return tools->windowHandle() && tools->windowHandle()->isExposed(); }, 180000);
        return tools;
    }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::string other;
    // Recording starts with the fixture, so every message box of the test, including those raised
    // while opening, lands in boxes.presenter->boxes.
    testenv::PresenterScope boxes;
};

TEST_F(ToolsWindow, ListsThePatientFoldersAndTheOpenPatientsSeriesOldestFirst)
{
    auto tools = Open("000123");
    // Only folders are listed, notes.txt is not, and the open patient's row is the selected one.
    EXPECT_EQ(Rows(tools->ListBox2), (std::vector<std::string>{"000123", "Other"}));
    EXPECT_EQ(tools->ListBox2->currentRow(), 0);
    ASSERT_EQ(tools->ListBox1->count(), 2);
    EXPECT_EQ(tools->ListBox1->currentRow(), 0);
    // The series rows are dated in ascending order, so the first row, the one selected, is the
    // oldest.
    EXPECT_EQ(Rows(tools->ListBox1)[0], FormatSeriesInfo(tools->GetSeriesRows()[0]));
    EXPECT_LT(tools->GetSeriesRows()[0].Date, tools->GetSeriesRows()[1].Date);
    EXPECT_EQ(tools->PreviewRenderer()->GetViewProps()->GetNumberOfItems(), 2);
    EXPECT_EQ(tools->GetPatientDirectory(), data->SamplePatient());
    EXPECT_FALSE(tools->IsPatientChanged());
}

TEST_F(ToolsWindow, APatientOutsideTheDataPathShowsNothing)
{
    // "Nobody" has no folder in the data path, so nothing is selected, no series are listed and
    // the preview holds no props.
    auto tools = Open("Nobody");
    EXPECT_EQ(tools->ListBox2->currentRow(), -1);
    EXPECT_EQ(tools->ListBox1->count(), 0);
    EXPECT_EQ(tools->PreviewRenderer()->GetViewProps()->GetNumberOfItems(), 0);
}

TEST_F(ToolsWindow, SwapWithRotateOnTheOpenPatientExchangesAndTurnsTheModels)
{
    auto tools = Open("000123");
    const platform::TDateTime date = tools->GetSeriesRows()[0].Date;
    const std::string upper = data->SamplePatient() + MakeModelFileName(Upper, date, 0);
    // A precondition: before the swap the upper model lies above y = -1.
    ASSERT_GT(MinY(upper), -1.0);

    // The presenter answers the swap's confirmation box with Yes.
    boxes.presenter->answer = MessageBoxResult::Yes;
    tools->Rotate180->setChecked(true);
    tools->SwapULClick();

    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, SwapConfirmationText);
    // The former lower model, turned about z, is the upper model now and
    // again lies above the occlusal plane.
    EXPECT_GT(MinY(upper), -1.0);
    EXPECT_TRUE(tools->IsPatientChanged());
    // The log line ends with two spaces and "With Rotate" because Rotate180 was checked.
    EXPECT_EQ(platform::FromQString(tools->Memo1->toPlainText()),
              "Swap Upper/Lower Models - ID : 000123 Series : " + Rows(tools->ListBox1)[0] + "  With Rotate");
}

TEST_F(ToolsWindow, ASwapOnAnotherPatientOrAnsweredNoLeavesTheOpenPatientAlone)
{
    auto tools = Open("000123");
    // The swap works on the selected patient, which here is not the open one.
    tools->SelectPatient("Other");
    const platform::TDateTime date = tools->GetSeriesRows()[0].Date;
    const std::string upper = other + MakeModelFileName(Upper, date, 0);
    const std::string before = ReadWholeFile(upper);

    // Answered No, the swap leaves the file byte for byte as it was.
    boxes.presenter->answer = MessageBoxResult::No;
    tools->SwapULClick();
    EXPECT_EQ(ReadWholeFile(upper), before);

    boxes.presenter->answer = MessageBoxResult::Yes;
    tools->SwapULClick();
    EXPECT_EQ(ReadWholeFile(upper), ReadWholeFile(other + MakeModelFileName(Upper, date, 0)));
    EXPECT_NE(ReadWholeFile(upper), before);
    // Without Rotate the swap exchanges the files as they are: the lower file now holds exactly
    // the former upper bytes.
    EXPECT_EQ(ReadWholeFile(other + MakeModelFileName(Lower, date, 0)), before);
    // Only Other's files changed, so the open patient 000123 counts as unchanged.
    EXPECT_FALSE(tools->IsPatientChanged());
    EXPECT_EQ(platform::FromQString(tools->Memo1->toPlainText()),
              "Swap Upper/Lower Models - ID : Other Series : " + Rows(tools->ListBox1)[0]);
}

TEST_F(ToolsWindow, DroppedModelFilesGoToTheSelectedPatientAndArchivesAloneDoNothing)
{
    apptest::ImportDialogsScope import;
    import.dialogs->importModels = [](const std::string&, const std::set<std::string>&) { return true; };
    auto tools = Open("000123");
    tools->SelectPatient("Other");
    const std::string stl = data->Path() + "scan.stl";
    const std::string vld = data->Path() + "patient.vld";
    const std::string txt = data->Path() + "notes.txt";
    WriteWholeFile(stl, "solid x\nendsolid x\n");
    WriteWholeFile(vld, "not opened");

    // A .txt file is refused. A .vld archive alone is accepted as a drop but starts no import, so
    // the log stays empty.
    EXPECT_FALSE(apptest::DropFiles(tools.get(), {txt}));
    EXPECT_TRUE(apptest::DropFiles(tools.get(), {vld}));
    testpump::PumpEventsFor(100);
    EXPECT_TRUE(import.dialogs->log.empty());
    EXPECT_FALSE(tools->IsPatientChanged());

    EXPECT_TRUE(apptest::DropFiles(tools.get(), {stl}));
    testpump::PumpEventsFor(100);
    // One log entry naming Other's folder, the selected patient. The import then moves the window
    // onto that patient.
    EXPECT_EQ(import.dialogs->log, std::vector<std::string>{"models " + other + " 1"});
    EXPECT_EQ(tools->GetPatientDirectory(), other);
    EXPECT_TRUE(tools->IsPatientChanged());
}

TEST_F(ToolsWindow, AfterTheDataPathMovedAwayFromTheOpenPatientItsModelsAreRefusedBeforeTheImport)
{
    // The data path now names a folder the open patient is not in.
    const std::string moved = data->Folder("Elsewhere");
    // The data path now points at "Elsewhere", which has no 000123 folder, while the window is
    // still opened on 000123.
    ConfigureSampleDataPath(moved);
    apptest::ImportDialogsScope import;
    auto files = std::make_shared<platform::ScriptedFileDialogPresenter>();
    // The previous file-dialog presenter is kept so it can be restored after the import.
    const auto previousFiles = platform::SetFileDialogPresenter(files);
    const std::string stl = data->Path() + "scan.stl";
    WriteWholeFile(stl, "solid x\nendsolid x\n");
    files->Confirm({stl});
    auto tools = Open("000123");
    tools->ImportButton->click();
    testpump::PumpEventsFor(100);
    platform::SetFileDialogPresenter(previousFiles);

    // Said before the import dialog reads anything; nothing imported.
    EXPECT_TRUE(import.dialogs->log.empty());
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes.presenter->boxes[0].text, MissingPatientDirectoryMessage(moved + "000123/"));
    EXPECT_FALSE(tools->IsPatientChanged());
    // The import does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(moved + "000123"));
}

TEST_F(ToolsWindow, ReDatingASeriesOfTheOpenPatientMovesItsFilesAndAsksForAReload)
{
    auto tools = Open("000123");
    const platform::TDateTime oldDate = tools->GetSeriesRows()[0].Date;
    const platform::TDateTime newDate = platform::EncodeDate(2020, 7, 9);
    // Answers the Change Series dialog: name "Moved", date 2020-07-09, then OK.
    apptest::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TChangeSeries*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->SeriesName->setEditText("Moved");
        dialog->SeriesDate->setDate(QDate(2020, 7, 9));
        dialog->OKButtonClick();
    });
    tools->ChangeSeriesDateClick();
    EXPECT_TRUE(tools->IsPatientChanged());
    EXPECT_EQ(GetSeriesInfo(data->SamplePatient(), newDate).Name, "Moved");
    // Re-dating renames the model files. No upper model is left under the old date, and one exists
    // under the new date.
    EXPECT_TRUE(FindModelFile(data->SamplePatient(), Upper, oldDate, 0, true, false).empty());
    EXPECT_FALSE(FindModelFile(data->SamplePatient(), Upper, newDate, 0, true, false).empty());
    ASSERT_EQ(tools->GetSeriesRows().size(), 2u);
    // Still two series, and 2020-07-09 sorts before the other series, so the oldest-first list
    // puts the moved series first.
    EXPECT_EQ(tools->GetSeriesRows()[0].Date, newDate);
}

TEST_F(ToolsWindow, MovingASeriesOfTheOpenPatientToAnotherOneAsksForAReload)
{
    // A patient folder with an INI file but no series, to serve as the move destination.
    const std::string empty = data->Folder("Empty");
    {
        TPatientINI ini(empty);
        ini.ID = "Empty";
        ini.Save();
    }
    auto tools = Open("000123");
    // The new patient is listed between 000123 and Other.
    EXPECT_EQ(Rows(tools->ListBox2), (std::vector<std::string>{"000123", "Empty", "Other"}));
    const SeriesInfo moved = tools->GetSeriesRows()[0];
    apptest::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TMoveToDest*>(modal);
        ASSERT_NE(dialog, nullptr);
        const QList<QListWidgetItem*> rows = dialog->PatientIDList->findItems("Empty", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        dialog->PatientIDList->setCurrentItem(rows[0]);
        dialog->MoveButtonClick();
    });
    tools->MoveToClick();
    EXPECT_TRUE(tools->IsPatientChanged());
    EXPECT_EQ(GetPatientDirectorySeries(empty).size(), 1u);
    EXPECT_EQ(GetPatientDirectorySeries(empty).begin()->Name, moved.Name);
    // The open patient keeps only its second series.
    EXPECT_EQ(tools->GetSeriesRows().size(), 1u);
}

TEST_F(ToolsWindow, TheSeriesListShowsSeveralRowsAndTheKeyboardChoosesThePreview)
{
    auto tools = Open("000123");
    QListWidget* list = tools->ListBox1;
    ASSERT_EQ(list->count(), 2);
    // Both series whole, with room for more.
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row)))) << row;
    // There is room for at least four rows.
    EXPECT_GE(list->viewport()->height(), 4 * list->sizeHintForRow(0));

    // The preview on screen once it shows the models and holds still.
    ASSERT_TRUE(onscreen::WaitUntil(
        [&] { return apptest::CountModelPixels(onscreen::Grab(tools->vtkWindow1)) > 2000; }, 180000));
    // SettledGrab yields a null image when the preview never holds still.
    const QImage older = onscreen::SettledGrab(tools->vtkWindow1);
    ASSERT_FALSE(older.isNull()) << "the preview never held still";
    // Screenshots are saved only when VLD_TOOLS_SCREENSHOT names a path prefix.
    if (const char* path = std::getenv("VLD_TOOLS_SCREENSHOT"))
        onscreen::Grab(tools.get()).save(QString(path) + "-older.png");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    // Counts the pixels of a fresh grab that differ from the older series' settled grab.
    const auto differsFromOlder = [&] {
        return onscreen::CountDifferentPixels(older, onscreen::Grab(tools->vtkWindow1));
    };
    EXPECT_TRUE(onscreen::WaitUntil([&] { return differsFromOlder() > 2000; }, 180000))
        << "the preview on screen shows the other series";
    const platform::TDateTime newer = tools->GetSeriesRows()[1].Date;
    // Slot 0 of the preview now shows the newer series' upper model.
    EXPECT_EQ(tools->GetShownModelFile(0), data->SamplePatient() + MakeModelFileName(Upper, newer, 0));
    const QImage textured = onscreen::SettledGrab(tools->vtkWindow1);
    if (const char* path = std::getenv("VLD_TOOLS_SCREENSHOT"))
        onscreen::Grab(tools.get()).save(QString(path) + "-newer.png");
    EXPECT_GT(onscreen::CountDifferentPixels(older, textured), 2000) << "the preview on screen shows the other series";
    // Lit as the main window lights it: shaded, not flat white.
    EXPECT_LT(WashedOutShare(textured), 0.02);

    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    // Back on the first series, the preview returns to nearly the older image, with fewer than 200
    // pixels differing.
    EXPECT_TRUE(onscreen::WaitUntil([&] { return differsFromOlder() < 200; }, 180000)) << differsFromOlder();
}

TEST_F(ToolsWindow, APatientWhoseIdDiffersInCaseFromItsFolderIsWorkedOnInThatFolder)
{
    // The folder is "AB12", while its INI file gives the ID "ab12".
    const std::string folder = MakeSamplePatient(data->Path(), "AB12");
    {
        TPatientINI ini(folder);
        ini.ID = "ab12";
        ini.Save();
    }
    auto tools = Open("ab12");
    ASSERT_GE(tools->ListBox2->currentRow(), 0);
    // Opened on "ab12", the window selects the folder's own row "AB12".
    EXPECT_EQ(Rows(tools->ListBox2)[tools->ListBox2->currentRow()], "AB12");
    EXPECT_EQ(tools->GetPatientDirectory(), folder);
    ASSERT_EQ(tools->ListBox1->count(), 2);
    EXPECT_EQ(tools->PreviewRenderer()->GetViewProps()->GetNumberOfItems(), 2);

    const platform::TDateTime date = tools->GetSeriesRows()[0].Date;
    const std::string lower = ReadWholeFile(folder + MakeModelFileName(Lower, date, 0));
    boxes.presenter->answer = MessageBoxResult::Yes;
    tools->SwapULClick();
    // The swap writes into the "AB12" folder: its upper model now holds the former lower bytes.
    EXPECT_EQ(ReadWholeFile(folder + MakeModelFileName(Upper, date, 0)), lower);
    EXPECT_TRUE(tools->IsPatientChanged());
}

TEST_F(ToolsWindow, DeletedPatientsIsNoPatientToChooseOrToMoveTo)
{
    data->Folder("Deleted Patients");
    // A deleted copy of 000123 sits under "Deleted Patients". Neither that folder nor its contents
    // may appear as a patient.
    data->Folder("Deleted Patients/000123");
    auto tools = Open("000123");
    EXPECT_EQ(Rows(tools->ListBox2), (std::vector<std::string>{"000123", "Other"}));
    std::vector<std::string> destinations;
    apptest::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TMoveToDest*>(modal);
        ASSERT_NE(dialog, nullptr);
        destinations = Rows(dialog->PatientIDList);
        // Only the list of destinations matters, so the move is cancelled.
        dialog->CancelButton->click();
    });
    tools->MoveToClick();
    EXPECT_EQ(destinations, (std::vector<std::string>{"000123", "Other"}));
}

// Every entry under root by relative path, with its bytes ("<dir>" for a folder).
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> entries;
    // Walks root's whole subtree, folders included.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // Keys are paths relative to root, such as "X/y" for file y in folder X. std::map keeps
        // them sorted, so two trees compare equal whatever the iteration order was.
        const std::string name = std::filesystem::relative(e.path(), root).string();
        entries[name] = e.is_directory() ? "<dir>" : ReadWholeFile(e.path().string());
    }
    return entries;
}

// The modal dialogs that open while it lives, counted and cancelled.
class CancelledDialogs {
public:
    // Every 20 ms the timer looks for an active modal QDialog, counts it and rejects it. A test
    // that expects no dialog can then check count and still not hang.
    CancelledDialogs()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++count;
                modal->reject();
            }
        });
        timer_.start(20);
    }
    int count = 0;

private:
    // The timer is a member, so it stops when the object is destroyed and the lambda never runs on
    // a dead this.
    QTimer timer_;
};

// The patient information program deleted a patient, or changed its ID, on
// another workstation while this window was open: a command on that patient
// says so (and the open patient's models are closed), writes nothing and
// makes nothing anew; the patient's row goes from the list.
TEST_F(ToolsWindow, ACommandOnAPatientWhoseFolderWentSaysSoAndWritesNothing)
{
    // The one message a command must give when a patient's folder is gone. The path includes the
    // trailing slash.
    const auto goneText = [&](const std::string& id) {
        return "The patient folder " + data->Path() + id +
               "/ no longer exists.  The patient was deleted or its ID was changed in the patient information "
               "program.";
    };
    // The fake import dialogs stay installed so the test can check that no import was ever
    // started.
    apptest::ImportDialogsScope import;
    auto files = std::make_shared<platform::ScriptedFileDialogPresenter>();
    // The scripted file dialog answers "Import Series..." with the scan. The previous presenter is
    // restored after the loop.
    const auto previousFiles = platform::SetFileDialogPresenter(files);
    std::string stl; // a scan to import
    const auto notMovedText = [&](const std::string& id) {
        // The sample patients' first series.
        const SeriesInfo first("Initial records", platform::EncodeDate(2024, 3, 5));
        // The message for a Move To that found one of its two folders gone. It names the sample
        // patients' first series.
        return "The series " + FormatSeriesInfo(first) + " was not moved.  " + goneText(id);
    };
    // Deleted (into "Deleted Patients") or given the ID "renamed" there.
    const auto takeAway = [&](const std::string& id, bool deleted) {
        // Deleted: the folder moves under "Deleted Patients", which data->Folder creates.
        // Otherwise the folder is renamed to "renamed", as a changed ID would leave it.
        const std::string to = deleted ? data->Folder("Deleted Patients") + id : data->Path() + "renamed";
        ASSERT_EQ(std::rename((data->Path() + id).c_str(), to.c_str()), 0);
    };
    // A click on one of the window's buttons.
    const auto click = [](QPushButton* TTools::*button) {
        // Turns a pointer to one of the window's button members into a command that clicks that
        // button.
        return [button](TTools& t) { QTest::mouseClick(t.*button, Qt::LeftButton); };
    };
    // Move To ID, choosing the destination id, which goes meanwhile.
    const auto moveTo = [&](const std::string& id) {
        // The Move To dialog handler selects id, removes that folder while the dialog is still up,
        // and only then clicks Move.
        return [&, id](TTools& t) {
            apptest::OnNextModal([&, id](QWidget* modal) {
                auto* dialog = qobject_cast<TMoveToDest*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->PatientIDList->setCurrentItem(
                    dialog->PatientIDList->findItems(platform::ToQString(id), Qt::MatchExactly)[0]);
                takeAway(id, true);
                QTest::mouseClick(dialog->MoveButton, Qt::LeftButton);
            });
            QTest::mouseClick(t.MoveTo, Qt::LeftButton);
        };
    };
    // One scenario for the table below.
    struct Case {
        const char* name;
        std::string selected; // the patient the command works on
        std::string gone;     // the patient that goes
        bool meanwhile;       // it goes while the command's dialog is up, else before the command
        bool deleted;         // deleted, else its ID changed
        std::function<void(TTools&)> command;
        std::function<std::string()> said; // the one box
        int closings;                      // the open patient's models closed
    };
    const std::vector<Case> cases = {
        {"Swap U/L", "000123", "000123", false, true, click(&TTools::SwapUL), [&] { return goneText("000123"); }, 1},
        {"Swap U/L on another patient", "Other", "Other", false, false, click(&TTools::SwapUL),
         [&] { return goneText("Other"); }, 0},
        {"Change Series Information", "000123", "000123", false, false, click(&TTools::ChangeSeriesDate),
         [&] { return goneText("000123"); }, 1},
        {"its Save", "000123", "000123", true, true,
         [&](TTools& t) {
             // Opens Change Series Information, deletes 000123 while its dialog is open, and then
             // presses OK.
             apptest::OnNextModal([&](QWidget* modal) {
                 auto* dialog = qobject_cast<TChangeSeries*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 dialog->SeriesName->setEditText("Moved");
                 takeAway("000123", true);
                 QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
             });
             QTest::mouseClick(t.ChangeSeriesDate, Qt::LeftButton);
         },
         [&] { return goneText("000123"); }, 1},
        {"Move To ID", "000123", "000123", false, true, click(&TTools::MoveTo), [&] { return goneText("000123"); }, 1},
        {"Move To ID, the destination gone meanwhile", "000123", "Other", true, true, moveTo("Other"),
         [&] { return notMovedText("Other"); }, 0},
        {"Move To ID, the open patient gone meanwhile", "Other", "000123", true, true, moveTo("000123"),
         [&] { return notMovedText("000123"); }, 1},
        {"Export Series...", "000123", "000123", false, true, click(&TTools::ExportButton),
         [&] { return goneText("000123"); }, 1},
        {"Import Series... of models", "000123", "000123", false, false,
         [&](TTools& t) {
             // Queues the scan for the file dialog, then clicks Import.
             files->Confirm({stl});
             QTest::mouseClick(t.ImportButton, Qt::LeftButton);
         },
         [&] { return goneText("000123"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.reset(); // its home goes before the next one's comes
        // A fresh data path for each case, with Other and a scan rebuilt in it, because the
        // previous case moved folders.
        data = std::make_unique<apptest::SampleDataPath>();
        other = MakeSamplePatient(data->Path(), "Other");
        stl = data->Folder("scans") + "scan.stl";
        WriteWholeFile(stl, "solid x\nendsolid x\n");
        boxes.presenter->boxes.clear();
        // Any confirmation is answered Yes, so a command is refused only because its folder is
        // gone.
        boxes.presenter->answer = MessageBoxResult::Yes;
        auto tools = Open("000123");
        int closings = 0;
        // Counts each time the window reports that the open patient is gone.
        tools->OpenPatientGone = [&] {
            ++closings;
            return false; // no main window here to say so: the window says it
        };
        tools->SelectPatient(c.selected);
        // The data path as the other workstation leaves it; nothing more may change.
        std::map<std::string, std::string> expected;
        // The expected tree is the current one with the gone patient's entries re-keyed. With gone
        // "Other", "Other/x" becomes "Deleted Patients/Other/x", or "renamed/x" when the ID was
        // changed.
        for (const auto& [name, bytes] : Tree(data->Path())) {
            // Matches the folder itself and anything under it. "Other/" as a prefix keeps a
            // sibling such as "Other2" out.
            const bool moves = name == c.gone || name.rfind(c.gone + "/", 0) == 0;
            if (!moves)
                expected[name] = bytes;
            else
                expected[c.deleted ? "Deleted Patients/" + name : "renamed" + name.substr(c.gone.size())] = bytes;
        }
        // takeAway creates "Deleted Patients" itself, so the expected tree gains that folder.
        if (c.deleted)
            expected["Deleted Patients"] = "<dir>";
        // When the folder goes before the command, it is removed now and any dialog is counted and
        // rejected, because none may open. When it goes meanwhile, the command's own dialog must
        // open, so no dialogs are watched.
        std::optional<CancelledDialogs> dialogs;
        if (!c.meanwhile) {
            takeAway(c.gone, c.deleted);
            dialogs.emplace();
        }

        c.command(*tools);
        testpump::PumpEventsFor(100);
        std::vector<std::string> said;
        for (const auto& box : boxes.presenter->boxes)
            said.push_back(box.text);
        // Exactly one box, and it is the case's message.
        EXPECT_EQ(said, std::vector<std::string>{c.said()});
        EXPECT_EQ(closings, c.closings);
        // Nothing besides the other workstation's move may differ: no file is written and no
        // folder is made anew.
        EXPECT_EQ(Tree(data->Path()), expected) << "something was written or made";
        if (dialogs)
            EXPECT_EQ(dialogs->count, 0) << "a dialog opened for a patient that is gone";
        EXPECT_TRUE(import.dialogs->log.empty());
        const std::vector<std::string> rows = Rows(tools->ListBox2);
        // The gone patient's row has left the ID list.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), c.gone), 0);
    }
    platform::SetFileDialogPresenter(previousFiles);
}

} // namespace

// Every command of the window changes files: Enter, wherever the focus is
// (a list, a command's own button after a click, the window), starts none.
TEST_F(ToolsWindow, EnterStartsNoCommandWhereverTheFocusIs)
{
    auto tools = Open("000123");
    const platform::TDateTime date = tools->GetSeriesRows()[0].Date;
    const std::string upper = data->SamplePatient() + MakeModelFileName(Upper, date, 0);
    const std::string before = ReadWholeFile(upper);
    // Also makes a confirmation box proceed if one ever opened, so the file check below would
    // catch it.
    boxes.presenter->answer = MessageBoxResult::Yes; // a second Enter would answer the question Yes
    struct Case {
        const char* name;
        QWidget* focus;
    };
    // Focus on each list, on two command buttons, on the check box and on the window itself.
    for (const Case& c : {Case{"series list", tools->ListBox1}, Case{"ID list", tools->ListBox2},
                          Case{"Swap U/L", tools->SwapUL}, Case{"Import Series...", tools->ImportButton},
                          Case{"with Rotate", tools->Rotate180}, Case{"the window", tools.get()}}) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        // Both the main Return key and the keypad Enter, which carries KeypadModifier.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(c.focus, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        testpump::PumpEventsFor(50);
        // No box, no log line and the window still open: Enter started nothing and closed nothing.
        EXPECT_TRUE(boxes.presenter->boxes.empty());
        EXPECT_TRUE(tools->Memo1->toPlainText().isEmpty());
        EXPECT_TRUE(tools->isVisible());
    }
    EXPECT_EQ(ReadWholeFile(upper), before);
    EXPECT_FALSE(tools->IsPatientChanged());
    // Enter did not toggle the "with Rotate" check box either.
    EXPECT_FALSE(tools->Rotate180->isChecked());
}

// At twice the design resolution the window (860 x 614 designed) is larger
// than a 1280 x 1024 screen: it opens within the work area, its log and the
// ID list on screen.
TEST_F(ToolsWindow, AtTwiceTheResolutionTheWindowOpensWithinTheScreen)
{
    // Set only for the window's construction, and reset with 0 whether or not the constructor
    // throws, so no later test runs scaled.
    TZELForm::SetScreenPixelsPerInchOverride(192);
    std::unique_ptr<TTools> tools;
    try {
        tools = std::make_unique<TTools>(nullptr, "000123", 1.0);
    } catch (...) {
        TZELForm::SetScreenPixelsPerInchOverride(0);
        throw;
    }
    TZELForm::SetScreenPixelsPerInchOverride(0);
    tools->FSkipOwnerCheck = true;
    const QRect wa = tools->screen()->availableGeometry();
    // A precondition: if the scaled window already fits the work area, the test proves nothing.
    ASSERT_GT(tools->width(), wa.width()) << "the scaled window fits this screen anyway";
    tools->show();
    // Framed by the window manager and placed (the window manager answers in its own time).
    onscreen::WaitUntil(
        [&] { return tools->frameGeometry().size() != tools->size() && wa.contains(tools->frameGeometry()); }, 180000);
    // The failure message gives the frame, the minimum size hint and the size to show how the
    // window was placed.
    EXPECT_TRUE(wa.contains(tools->frameGeometry())) << tools->frameGeometry().x() << "," << tools->frameGeometry().y()
                                                     << " " << tools->frameGeometry().width() << "x"
                                                     << tools->frameGeometry().height() << " min "
                                                     << tools->minimumSizeHint().width() << "x"
                                                     << tools->minimumSizeHint().height() << " size "
                                                     << tools->width() << "x" << tools->height();
    // Each part's global rectangle, its top-left mapped to global plus its size, must lie in the
    // work area and have a height.
    for (QWidget* part : std::initializer_list<QWidget*>{tools->Memo1, tools->ListBox2, tools->SwapUL}) {
        const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
        EXPECT_TRUE(wa.contains(onScreen)) << part->objectName().toStdString();
        EXPECT_GT(part->height(), 0) << part->objectName().toStdString();
    }
    if (const char* path = std::getenv("VLD_TOOLS_SCREENSHOT"))
        onscreen::Grab(tools.get()).save(QString(path) + "-twice.png");
}

TEST_F(ToolsWindow, ChangeSeriesInformationRefusesADayTheFileNamesCannotHold)
{
    // The short date format m/d/yyyy makes the rows read "Initial records (3/5/2024)". Restore
    // puts the format back with "" however the test ends.
    platform::SetShortDateFormat("m/d/yyyy");
    struct Restore {
        ~Restore() { platform::SetShortDateFormat(""); }
    } restore;
    auto tools = Open("000123");
    // "Initial records (3/5/2024)" is chosen; "Progress (1/14/2025)" is the other.
    ASSERT_EQ(Rows(tools->ListBox1), (std::vector<std::string>{"Initial records (3/5/2024)", "Progress (1/14/2025)"}));
    // A snapshot of the data path. Every refused date must leave it byte for byte unchanged.
    const std::map<std::string, std::string> before = Tree(data->Path());
    // Three dates that the series file names cannot hold. Each one must be refused with the same
    // range message.
    for (const char* typed : {"1/14/2125", "3/5/2124", "1/1/1970"}) {
        SCOPED_TRACE(typed);
        boxes.presenter->boxes.clear();
        bool open = false, dateBoxFocused = false;
        std::string shown;
        apptest::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TChangeSeries*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(onscreen::WaitUntilTakesInput(dialog));
            // Alt+D moves the focus into the date box, then Ctrl+A selects its text so the typed
            // date replaces it.
            QTest::keyClick(dialog, Qt::Key_D, Qt::AltModifier);
            ASSERT_EQ(QApplication::focusWidget(), dialog->SeriesDate);
            QTest::keyClick(dialog->SeriesDate, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog->SeriesDate, typed);
            // Return tries to accept the dialog with the typed date.
            QTest::keyClick(dialog->SeriesDate, Qt::Key_Return);
            // Records the state right after the refusal: the dialog still open, the typed text
            // kept and the focus back in the date box.
            open = dialog->isVisible();
            shown = dialog->SeriesDate->text().toStdString();
            dateBoxFocused = QApplication::focusWidget() == dialog->SeriesDate;
            // Cancels so that the next date starts from a closed dialog.
            if (dialog->isVisible())
                QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(tools->ChangeSeriesDate, Qt::LeftButton);
        // One box per attempt, the series date range text.
        ASSERT_EQ(boxes.presenter->boxes.size(), 1u);
        EXPECT_EQ(boxes.presenter->boxes[0].text, SeriesDateRangeText());
        EXPECT_TRUE(open);
        EXPECT_EQ(shown, typed);
        EXPECT_TRUE(dateBoxFocused);
        EXPECT_EQ(Tree(data->Path()), before) << "a series' files or names changed";
        // Neither series was renamed or re-dated.
        EXPECT_EQ(Rows(tools->ListBox1),
                  (std::vector<std::string>{"Initial records (3/5/2024)", "Progress (1/14/2025)"}));
    }
}

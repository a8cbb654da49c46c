#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <map>

#include <vtkActor.h>

#include "ImportErrorDialog.h"
#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportTestSupport.h"
#include "MeshIntegrityErrorDialog.h"
#include "ImportScript.h"
#include "general/GenericDropTarget.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/Changeseries.h"
#include "patientstore/SeriesInfo.h"
#include "platform/tests/SmallDisk.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

using namespace importtest;

namespace {

template <class Dialog>
void Ownerless(Dialog& dialog)
{
    dialog.SetPopupMode(pmExplicit);
    dialog.SetPopupParent(nullptr);
}

void Press(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        patient = MakePatientFolder(folder.Root());
    }
    std::string Path(const std::string& name) const { return folder.Root() + "/" + name; }

    TempFolder folder {"/tmp", "vld-import-dialogs-"};
    testenv::PresenterScope boxes;
    std::string patient;
};

} // namespace

// The question about an archive's model names the file before the finding:
// the whole text shows, above the buttons.
TEST_F(DialogsTest, TheIntegrityQuestionShowsItsWholeText)
{
    const std::string finding =
        "Upper261213000000-00.ply did not pass the integrity test.  The upper model has been tested to see if it is "
        "self-intersecting - that is, whether some triangles intersect / pass through other triangles.  Please "
        "contact the vendor who provided the patient data with this description:  The upper model mesh is "
        "self-intersecting.";
    for (const std::string& text : {std::string("Holes found."), IntegrityQuestionText(finding)}) {
        TMeshIntegrityErrorDialog dialog(nullptr, text);
        Ownerless(dialog);
        dialog.FSkipOwnerCheck = true; // shown without its modal run
        dialog.show();
        QApplication::processEvents();
        QLabel* label = dialog.ErrorLabel;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << text;
        EXPECT_LE(label->geometry().bottom(), dialog.AbortButton->geometry().top()) << text;
        EXPECT_GE(label->height(), 120);
        dialog.hide();
    }
}

TEST_F(DialogsTest, IntegrityQuestionKeysNeverImportDamagedData)
{
    {
        TMeshIntegrityErrorDialog dialog(nullptr, "Holes found.");
        EXPECT_EQ(dialog.ErrorLabel->text(), "Holes found.");
        EXPECT_EQ(dialog.Cancel->text(), "Ignore");
        EXPECT_TRUE(dialog.RepairButton->isHidden());
        EXPECT_TRUE(dialog.AbortButton->isDefault());
        EXPECT_FALSE(dialog.RepairButton->isDefault());
        dialog.reject(); // the window's close box
        EXPECT_EQ(dialog.result(), IntegrityCancel);
        dialog.Cancel->click();
        EXPECT_EQ(dialog.result(), IntegrityIgnore);
    }
    // In the shown dialog neither Enter nor Esc imports the meshes as they
    // are, also with the focus on "Ignore": both answer Abort. Only a press
    // of the "Ignore" button does.
    struct Case {
        int key;
        bool focusOnIgnore;
    };
    for (const Case& c : {Case {Qt::Key_Return, false}, Case {Qt::Key_Escape, false}, Case {Qt::Key_Return, true},
                          Case {Qt::Key_Escape, true}}) {
        TMeshIntegrityErrorDialog dialog(nullptr, "Holes found.");
        Ownerless(dialog);
        ModalScript script([&dialog, c](QWidget* modal) -> ModalScript::Action {
            if (modal != &dialog)
                return nullptr;
            return [&dialog, c] {
                if (c.focusOnIgnore)
                    dialog.Cancel->setFocus(Qt::TabFocusReason);
                QWidget* focus = QApplication::focusWidget();
                Press(focus && focus->window() == &dialog ? focus : &dialog, c.key);
            };
        });
        EXPECT_EQ(dialog.ShowModal(), IntegrityAbort) << c.key << " focus on Ignore " << c.focusOnIgnore;
    }
}

TEST_F(DialogsTest, ImportResultsShowTheWarningWhileAnyArchiveFailed)
{
    const ImportErrorList mixed = {MakeImportSuccess("/a.vld"), MakeImportFailure("/b.vld", "Broken."),
                                   MakeImportSuccess("/c.vld")};
    TImportErrorDialog dialog(nullptr, mixed);
    EXPECT_EQ(dialog.windowTitle(), "Import Results");
    // The rows are every file chosen, refused ones too.
    EXPECT_EQ(dialog.DirectionsLabel->text(), "The &files chosen for import, each with its result:");
    ASSERT_EQ(dialog.ErrorListView->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.ErrorListView->topLevelItem(1)->text(0), "/b.vld");
    EXPECT_EQ(dialog.ErrorListView->topLevelItem(1)->text(1), "Broken.");
    dialog.HideSuccessful->setChecked(true);
    dialog.HideSuccessfulClick();
    ASSERT_EQ(dialog.ErrorListView->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.ErrorListView->topLevelItem(0)->text(0), "/b.vld");
    EXPECT_FALSE(dialog.WarningLabel->isHidden());

    TImportErrorDialog good(nullptr, {MakeImportSuccess("/a.vld")});
    good.HideSuccessful->setChecked(true);
    good.HideSuccessfulClick();
    EXPECT_EQ(good.ErrorListView->topLevelItemCount(), 0);

    // The line under the list: a cancel is no failure, and not all came in.
    const struct {
        const char* what;
        ImportErrorList rows;
        std::string line;
    } cases[] = {
        {"one failed", mixed, "WARNING:  Some files could not be imported.  Review the list above."},
        {"all came in", {MakeImportSuccess("/a.vld")}, "All patients were successfully imported."},
        {"the rest canceled", {MakeImportSuccess("/a.vld"), MakeImportCanceled("/b.vld")},
         "The import was canceled; the patients marked as canceled were not imported."},
        {"canceled at the first", {MakeImportCanceled("/a.vld"), MakeImportCanceled("/b.vld")},
         "The import was canceled; the patients marked as canceled were not imported."},
        {"one failed, the rest canceled", {MakeImportFailure("/a.vld", "Broken."), MakeImportCanceled("/b.vld")},
         "WARNING:  Some files could not be imported.  Review the list above."},
    };
    for (const auto& c : cases) {
        TImportErrorDialog results(nullptr, c.rows);
        std::string line;
        for (const QLabel* label : {results.WarningLabel, results.SuccessfulLabel, results.CanceledLabel})
            if (!label->isHidden())
                line += label->text().toStdString();
        EXPECT_EQ(line, c.line) << c.what;
    }
}

TEST_F(DialogsTest, AFailuresWholeReasonShowsInItsRowAndInItsTooltip)
{
    const std::string reason =
        "Lower210525000000-00.ply did not pass the integrity test.  The lower model has been tested to see if it is "
        "watertight.  There are unacceptable voids in the mesh topology.  Please contact the vendor who provided the "
        "patient data with this description:  The lower model contains voids.";
    TImportErrorDialog dialog(nullptr, {MakeImportSuccess("/data/archives/0003.vld"),
                                        MakeImportFailure("/data/archives/0004.vld", reason)});
    Ownerless(dialog);
    bool looked = false;
    ModalScript person([&](QWidget* modal) -> ModalScript::Action {
        if (looked || modal != &dialog || !dialog.windowHandle() || !dialog.windowHandle()->isExposed())
            return nullptr;
        return [&] {
            looked = true;
            if (const char* shot = std::getenv("VLD_IMPORT_RESULTS_SCREENSHOT"))
                dialog.screen()->grabWindow(0, dialog.frameGeometry().x(), dialog.frameGeometry().y(),
                                            dialog.frameGeometry().width(), dialog.frameGeometry().height())
                    .save(shot);
            QTreeWidget* list = dialog.ErrorListView;
            // The row is as tall as the reason wrapped into its column (less the margins the style
            // draws the text with), also after the window was made narrower.
            const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            for (const int narrower : {0, 150}) {
                dialog.resize(dialog.width() - narrower, dialog.height());
                QApplication::processEvents();
                const QRect rect = list->visualRect(list->model()->index(1, 1));
                const QRect needed = list->fontMetrics().boundingRect(
                    QRect(0, 0, rect.width() - margins, 10000), Qt::TextWordWrap, QString::fromStdString(reason));
                EXPECT_GE(rect.height(), needed.height()) << "the reason is cut off, " << narrower << " narrower";
                EXPECT_GE(rect.right(), list->viewport()->width() - 2) << "the Result column ends before the list";
            }
            const QRect rect = list->visualRect(list->model()->index(1, 1));

            // Hovering the reason shows it whole; hovering the file, the whole path.
            QHelpEvent hover(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(list->viewport(), &hover);
            EXPECT_EQ(QToolTip::text().toStdString(), reason);
            const QRect file = list->visualRect(list->model()->index(1, 0));
            QHelpEvent hoverFile(QEvent::ToolTip, file.center(), list->viewport()->mapToGlobal(file.center()));
            QApplication::sendEvent(list->viewport(), &hoverFile);
            EXPECT_EQ(QToolTip::text().toStdString(), "/data/archives/0004.vld");
            QToolTip::hideText();
            dialog.CloseButton->click();
        };
    });
    dialog.ShowModal();
    EXPECT_TRUE(looked);
}

TEST_F(DialogsTest, ModelDialogListsObjectsAndShowsTheSelectedGroup)
{
    const std::string jaw = Path("jaw.stl"), cap = Path("cap.stl");
    WriteBinaryStl(jaw, Combined({Strip(100, 0), Strip(100, 100), Strip(100, 200)}));
    WriteBinaryStl(cap, Strip(60, 0));
    TImportGenericModelsDialog dialog(nullptr, patient, {jaw, cap, Path("notes.txt")});
    EXPECT_EQ(dialog.windowTitle(), "Import Models");
    EXPECT_EQ(dialog.PatientInfoLabel->text(), "Ann Lee (P1)");
    ASSERT_EQ(boxes.presenter->boxes.size(), 1u); // notes.txt
    ASSERT_EQ(dialog.FilesList->topLevelItemCount(), 4);
    const char* names[] = {"cap", "jaw (object #1)", "jaw (object #2)", "jaw (object #3)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.FilesList->topLevelItem(i)->text(0), names[i]);
        EXPECT_EQ(dialog.FilesList->topLevelItem(i)->checkState(0), i < 3 ? Qt::Checked : Qt::Unchecked);
    }
    EXPECT_EQ(dialog.SelectedRow(), 0);
    EXPECT_EQ(dialog.CancelButton->text(), "Cancel");
    EXPECT_TRUE(dialog.ImportButton->isEnabled());
    EXPECT_EQ(dialog.DirectionsLabel->text(),
              "Pick only the files that belong to a single series for this patient and click Import Series to save "
              "them to a new series:");
    EXPECT_TRUE(dialog.Entries()[0].Actor->GetVisibility());
    EXPECT_FALSE(dialog.Entries()[1].Actor->GetVisibility());

    // A tooth name on one jaw object groups the file; the list and the
    // preview show it at once: the other objects numbered, the whole group,
    // the selected object highlighted.
    dialog.SelectRow(1);
    EXPECT_EQ(dialog.SegmentTypeComboBox->count(), 2 + 17);
    EXPECT_TRUE(dialog.SegmentTypeComboBox->isVisibleTo(&dialog));
    dialog.SegmentTypeComboBox->setCurrentIndex(FirstToothItem + 5);
    dialog.SegmentTypeComboBoxChange();
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(dialog.Entries()[i].Actor->GetVisibility()) << i;
    EXPECT_FALSE(dialog.Entries()[0].Actor->GetVisibility());
    EXPECT_EQ(dialog.FilesList->topLevelItem(1)->text(1), ToothNames[5]);
    EXPECT_NE(dialog.FilesList->topLevelItem(2)->text(1), "");
    EXPECT_EQ(dialog.SegmentTypeComboBox->currentIndex(), FirstToothItem + 5);
    dialog.SelectRow(2);
    EXPECT_EQ(dialog.SegmentTypeComboBox->currentIndex(), dialog.Objects().SegmentItemIndex(2));

    // A press on a grouped row's check box takes the group along.
    dialog.FilesList->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    dialog.FilesListMouseDown(3);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(dialog.FilesList->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;

    // Drags of folders or archives are refused; model files are taken.
    auto dragEffect = [&](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        std::uint32_t effect = DROPEFFECT_NONE;
        std::string message, insert;
        dialog.Drops().Target().OnDragOver(nullptr, 1, &data, 0, QPoint(), DROPEFFECT_COPY, effect, message, insert);
        return effect;
    };
    EXPECT_EQ(dragEffect(folder.Root()), DROPEFFECT_NONE);
    EXPECT_EQ(dragEffect(Path("p.vld")), DROPEFFECT_NONE);
    EXPECT_EQ(dragEffect(jaw), DROPEFFECT_COPY);

    // A drop is read once the drop has returned: its objects join the list,
    // unchecked while others are checked.
    const std::string more = Path("more.stl");
    WriteBinaryStl(more, Strip(70, 0));
    for (const std::string& dropped : {folder.Root(), more}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
        std::uint32_t effect = DROPEFFECT_NONE;
        dialog.Drops().Target().OnDrop(nullptr, &data, 0, QPoint(), DROPEFFECT_COPY, effect);
        EXPECT_EQ(dialog.FilesList->topLevelItemCount(), 4);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    ASSERT_EQ(dialog.FilesList->topLevelItemCount(), 5);
    EXPECT_EQ(dialog.Entries()[4].Name, "more");
    EXPECT_FALSE(dialog.Entries()[4].Checked);
}

TEST_F(DialogsTest, TheSegmentTypeColumnIsAlwaysWhole)
{
    // Short names and names far longer than the list is wide.
    for (const std::string name : {"jaw", "Upper jaw scan 2024-03-05 final, exported from the lab software"}) {
        SCOPED_TRACE(name);
        const std::string jaw = Path(name + ".stl");
        WriteBinaryStl(jaw, Combined({Strip(100, 0), Strip(100, 100)}));
        TImportGenericModelsDialog dialog(nullptr, patient, {jaw});
        Ownerless(dialog);
        dialog.FSkipOwnerCheck = true;
        dialog.show();
        QCoreApplication::processEvents();
        const QHeaderView* header = dialog.FilesList->header();
        ASSERT_EQ(header->model()->headerData(1, Qt::Horizontal).toString(), "Segment Type");
        // Its caption whole, its right edge inside the list, nothing to scroll to.
        EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
        EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1), dialog.FilesList->viewport()->width());
        EXPECT_GE(header->sectionViewportPosition(1), 0);
        EXPECT_FALSE(dialog.FilesList->horizontalScrollBar()->isVisible());
        // The chooser lies over the selected row's segment cell.
        ASSERT_TRUE(dialog.SegmentTypeComboBox->isVisible());
        EXPECT_EQ(dialog.SegmentTypeComboBox->geometry().left(), header->sectionViewportPosition(1));
        EXPECT_LE(dialog.SegmentTypeComboBox->geometry().right(), dialog.FilesList->viewport()->width());
    }
}

// Names are shown whole while the screen has room: the dialogs grow for them
// rather than cut or shorten them.
TEST_F(DialogsTest, ObjectNamesAreWholeWhileTheScreenHasRoom)
{
    const std::string name = "Upper jaw scan 2024-03-05 final";
    const std::string jaw = Path(name + ".stl");
    WriteBinaryStl(jaw, Combined({Strip(100, 0), Strip(100, 100)}));
    TImportGenericModelsDialog models(nullptr, patient, {jaw});
    Ownerless(models);
    models.FSkipOwnerCheck = true;
    models.show();
    QCoreApplication::processEvents();
    const QAbstractItemView* objects = models.FilesList;
    EXPECT_GE(models.FilesList->header()->sectionSize(0), objects->sizeHintForColumn(0));
    EXPECT_EQ(models.FilesList->topLevelItem(1)->text(0).toStdString(), name + " (object #2)");

    // The role dialog's rows whole, whichever role each was given.
    TImportGenericModelSeriesDialog roles(nullptr, patient,
                                          {{"003_U", Strip(60, 0)}, {"003_L", Strip(60, 0)}, {name, Strip(60, 0)}},
                                          {nullptr, nullptr, nullptr}, {{}, {}, {}});
    Ownerless(roles);
    roles.FSkipOwnerCheck = true;
    roles.show();
    roles.UpperModelButton->click();
    roles.LowerModelButton->click(); // the second row; the third stays selected, without a role
    QCoreApplication::processEvents();
    ASSERT_EQ(roles.FilesList->item(1)->text(), "Lower Model: 003_L");
    const QAbstractItemView* rows = roles.FilesList;
    EXPECT_LE(rows->sizeHintForColumn(0), roles.FilesList->viewport()->width());
    EXPECT_FALSE(roles.FilesList->horizontalScrollBar()->isVisible());
    // Still whole once the longest name has a role's name before it.
    roles.FilesList->setCurrentRow(2);
    roles.FilesList->item(2)->setText(QString::fromStdString("Lower Model: " + name));
    QCoreApplication::processEvents();
    EXPECT_LE(rows->sizeHintForColumn(0), roles.FilesList->viewport()->width());
}

// A patient with series: the role dialog's "Save New Scan" opens with no
// series chosen, also once the list has the focus in the shown window, so
// Save asks for a name instead of offering to replace a series. A row is
// chosen only by the person (here the arrow key).
TEST_F(DialogsTest, SaveNewScanChoosesNoSeriesUntilThePersonDoes)
{
    WriteWholeFile(patient + "/Upper210524000000-00.ply", "x");
    WriteWholeFile(patient + "/Lower210525000000-00.ply", "x");
    WriteSeriesNames(patient, {SeriesInfo("Final", platform::EncodeDate(2021, 5, 24))});
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"jaw", Strip(60, 0)}}, {nullptr}, {{}});
    Ownerless(roles);
    struct Seen {
        std::string title, name, date;
        int currentRow = -2;
        int selected = -1;
    };
    std::vector<Seen> seen; // on first showing, and after the list got the focus again
    std::vector<std::string> boxTexts;
    Seen chosen;
    int roleRuns = 0;
    auto look = [](TChangeSeries* d) {
        return Seen {d->windowTitle().toStdString(), d->SeriesName->currentText().toStdString(),
                     d->SeriesDate->date().toString(Qt::ISODate).toStdString(),
                     d->ImageSeriesList->currentRow(), static_cast<int>(d->ImageSeriesList->selectedItems().size())};
    };
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (modal == &roles)
            return [&] {
                if (roleRuns++ == 0)
                    roles.UpperModelButton->click(); // the last row: on to the series
                else
                    roles.reject();
            };
        auto* d = qobject_cast<TChangeSeries*>(modal);
        // Wait for the window to be active with the focus in it, as a person sees it.
        if (!d || !d->isActiveWindow() || !QApplication::focusWidget() || QApplication::focusWidget()->window() != d)
            return nullptr;
        return [&, d] {
            // The typing goes into the name box.
            EXPECT_TRUE(QApplication::focusWidget() == d->SeriesName ||
                        QApplication::focusWidget() == d->SeriesName->lineEdit());
            seen.push_back(look(d));
            // Enter saves: without a name it is refused, nothing is replaced.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            for (const auto& box : boxes.presenter->boxes)
                boxTexts.push_back(box.text);
            // Back into the list from the keyboard: still nobody's choice.
            d->ImageSeriesList->setFocus(Qt::TabFocusReason);
            seen.push_back(look(d));
            // The person chooses the first series with the arrow key.
            QTest::keyClick(d->ImageSeriesList, Qt::Key_Down);
            chosen = look(d);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        };
    });
    EXPECT_EQ(roles.ShowModal(), QDialog::Rejected);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.title, "Save New Scan");
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.date, QDate::currentDate().toString(Qt::ISODate).toStdString());
        EXPECT_EQ(s.currentRow, -1);
        EXPECT_EQ(s.selected, 0);
    }
    EXPECT_EQ(boxTexts, std::vector<std::string> {"Please enter a name for the series."});
    EXPECT_EQ(chosen.name, "Final");
    EXPECT_EQ(chosen.date, "2021-05-24");
    EXPECT_EQ(chosen.currentRow, 0);
    EXPECT_EQ(chosen.selected, 1);
    EXPECT_EQ(roleRuns, 2); // the cancelled series dialog left the role dialog open
}

// The whole road through the windows: objects checked in the model dialog,
// both made the upper model in the role dialog, the series named in the change-series
// dialog, the integrity question answered, the series saved and the rows gone.
TEST_F(DialogsTest, ImportingThroughTheDialogsSavesASeries)
{
    const std::string jaw = Path("jaw.stl");
    WriteBinaryStl(jaw, Combined({Strip(100, 0), Strip(100, 100)}));
    TImportGenericModelsDialog dialog(nullptr, patient, {jaw});
    Ownerless(dialog);
    std::vector<std::string> seen;
    bool integrityAsked = false;
    std::vector<std::string> results;
    ModalScript script([&](QWidget* modal) {
        if (auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal))
            seen.push_back(roles->FilesList->item(0)->text().toStdString());
        integrityAsked = integrityAsked || qobject_cast<TMeshIntegrityErrorDialog*>(modal);
        return ImportEverything(modal, results);
    });
    dialog.ShowModal();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), ": jaw (object #1)");
    EXPECT_TRUE(integrityAsked); // the joined upper model has two holes
    EXPECT_TRUE(dialog.Imported);
    EXPECT_TRUE(dialog.Entries().empty());
    EXPECT_EQ(dialog.CancelButton->text(), "Close");
    EXPECT_EQ(dialog.DirectionsLabel->text(),
              "The models have been imported to this patient.  Click Close to finish, or add more files to import "
              "another series.");
    EXPECT_TRUE(std::filesystem::exists(patient + "/Upper240305000000-00.ply"));
    EXPECT_FALSE(std::filesystem::exists(patient + "/Lower240305000000-00.ply"));
    EXPECT_EQ(GetSeriesInfo(patient, platform::EncodeDate(2024, 3, 5)).Name, "Scan");
}

// A save on a full disk: one sentence naming the model's file and why, and
// the patient folder exactly as it was.
TEST_F(DialogsTest, ASaveOnAFullDiskSaysWhichFileAndWhy)
{
    SmallDisk disk(Path("disk"), 2);
    if (!disk.Mounted())
        GTEST_SKIP() << "a small file system needs root";
    const std::string onDisk = MakePatientFolder(disk.Path());
    const std::string jaw = Path("jaw.stl");
    WriteBinaryStl(jaw, Combined({Strip(100, 0), Strip(100, 100)}));
    TImportGenericModelsDialog dialog(nullptr, onDisk, {jaw});
    Ownerless(dialog);
    std::map<std::string, std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(onDisk))
        before[e.path().filename().string()] = ReadWholeFile(e.path().string());
    disk.Fill("filler");
    std::vector<std::string> results;
    // Once the failure has been said, the person closes what is left open.
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (!boxes.presenter->boxes.empty())
            if (auto* open = qobject_cast<QDialog*>(modal))
                return [open] { open->reject(); };
        return ImportEverything(modal, results);
    });
    dialog.ShowModal();

    EXPECT_FALSE(dialog.Imported);
    std::vector<std::string> texts;
    for (const auto& box : boxes.presenter->boxes)
        texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Cannot create file \"" + onDisk +
                                              "/Upper240305000000-00.ply\": there is not enough space on the disk."});
    std::map<std::string, std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(onDisk))
        after[e.path().filename().string()] = ReadWholeFile(e.path().string());
    EXPECT_EQ(after, before);
}

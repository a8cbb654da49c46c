// Files dragged from another program onto the main window, with the real
// pointer and the X server's drag and drop protocol, as a person drags them
// from a file manager.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "app3d/Newpatientactiondialog.h"
#include "app3d/PatientDirectoryHandle.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/ImportSeriesDialog.h"
#include "app3d/SamplePatient.h"
#include "patientstore/tests/KillPoints.h"
#include "modelimport/tests/ModalScript.h"
#include "patientstore/Patini.h"
#include "platform/WindowOnScreen.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestWatch.h"

namespace {

// Drags the files from another program to the screen point and drops them
// there, once the X server shows a window of this program there; "copy" when
// the window took them, "refused" when not. The other program waits for each
// step of the drag (see drag_files_probe.cpp) and may be slow at it.
std::string DragFilesTo(const std::vector<std::string>& files, const QPoint& point)
{
    const bool shown = onscreen::WaitUntil(
        [&] {
            const QWidget* target = QApplication::topLevelAt(point);
            if (!target || !target->windowHandle() || !target->windowHandle()->isExposed())
                return false;
            const std::optional<platform::WindowOnScreen> onScreen = platform::ShownWindow(target);
            return onScreen && onScreen->client.contains(point);
        },
        60000);
    if (!shown)
        return "no window at the point after 60 s; " + testwatch::WhatWasSeen();
    QStringList arguments = {QString::number(point.x()), QString::number(point.y())};
    for (const std::string& file : files)
        arguments << QString::fromStdString(file);
    // This program's windows answer the drag meanwhile.
    const apptest::DragResult drag = apptest::RunDragProbe(arguments);
    return drag.answer == "copy" ? drag.answer : drag.report;
}

class MainWindowDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay() || !onscreen::CanSendInput())
            GTEST_SKIP() << "needs an X display with OpenGL and xdotool";
        data = std::make_unique<apptest::SampleDataPath>();
        patient = data->Folder("NoModels");
        TPatientINI ini(patient);
        ini.ID = "NoModels";
        ini.FirstName = "Ann";
        ini.LastName = "Lee";
        ini.Save();
        scan = data->Path() + "scan.stl";
        WriteWholeFile(scan, "solid scan\nendsolid scan\n");
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<apptest::SampleDataPath> data;
    std::string patient;
    std::string scan;
    std::unique_ptr<TAPPCalyxa3D> window;
    testenv::PresenterScope boxes;
};

} // namespace

// A patient without models gets the "New Patient" dialog; files dropped onto
// the main window beside it close it and are imported, as its Import button
// and a drop onto the dialog itself would.
TEST_F(MainWindowDropTest, FilesDroppedBesideTheNewPatientDialogCloseItAndAreImported)
{
    apptest::ImportDialogsScope import;
    window = std::make_unique<TAPPCalyxa3D>();
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(onscreen::WaitUntilTakesInput(window.get()));
    apptest::NullProgress progress;
    window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(patient, true, false), &progress);
    ASSERT_NE(window->CurrentPatData(), nullptr);

    std::string answer;
    bool closedByTheDrop = false;
    bool aboutOpened = false;
    bool dialogBackInFront = false;
    // The dialog runs its own loop: look for it from a timer. One that never
    // comes about on the screen is closed, so that its loop ends.
    QTimer look;
    look.setInterval(20);
    QElapsedTimer looking;
    looking.start();
    QObject::connect(&look, &QTimer::timeout, [&] {
        TNewPatientActionDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TNewPatientActionDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) {
            if (looking.elapsed() > 120000) {
                look.stop();
                ADD_FAILURE() << "the New Patient dialog was not on the screen after 120 s ("
                              << (dialog ? "shown but never exposed" : "none shown") << "). "
                              << testwatch::WhatWasSeen();
                if (dialog)
                    dialog->reject();
                else if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    other->reject();
            }
            return;
        }
        look.stop();
        EXPECT_TRUE(onscreen::WaitUntilTakesInput(dialog)) << "the dialog never took input";
        // As under any modal dialog, a click on the main window does nothing
        // and brings the dialog back to the front.
        const QPoint park = onscreen::ScreenRect(window->ClientArea).center();
        onscreen::Click(window->BtnAbout, park);
        // The click has come back from the X server and been handled.
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        dialogBackInFront = onscreen::WaitUntil([&] { return dialog->isActiveWindow(); }, 180000);
        // A point of the main window's view area well away from the dialog.
        const QRect area = onscreen::ScreenRect(window->ClientArea);
        const QPoint point = area.bottomLeft() + QPoint(40, -40);
        EXPECT_FALSE(dialog->frameGeometry().contains(point));
        answer = DragFilesTo({scan}, point);
        closedByTheDrop = onscreen::WaitUntil([&] { return !dialog->isVisible(); }, 60000);
        if (dialog->isVisible())
            dialog->reject();
    });
    look.start();
    // An About box that a click let through is noted and closed.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle().startsWith("About")) {
            aboutOpened = true;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    closer.start();
    window->OfferNewPatientAction();
    EXPECT_FALSE(aboutOpened);
    EXPECT_TRUE(dialogBackInFront);
    EXPECT_EQ(answer, "copy");
    EXPECT_TRUE(closedByTheDrop);
    EXPECT_EQ(import.dialogs->log, std::vector<std::string>{"models " + patient + " 1"});
}

// Dropped from another program while no dialog of this one is open, an
// archive that cannot be read and a scan: the import results and then the
// "Import Models" dialog belong to the main window and open over it, also
// where the window is not in the middle of the screen.
TEST_F(MainWindowDropTest, TheDialogsOfADropFromAnotherProgramOpenOverTheMainWindow)
{
    apptest::RealImportDialogsScope import;
    const std::string archive = data->Path() + "broken.vld";
    WriteWholeFile(archive, "not an archive");
    const std::string tooth = data->Path() + "tooth.stl";
    // A scan of one connected part: a grid of 8 by 8 squares, two triangles each.
    std::string stl = "solid tooth\n";
    const auto corner = [](int x, int y) {
        return "vertex " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 3) + "\n";
    };
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            stl += "facet normal 0 0 1\nouter loop\n" + corner(x, y) + corner(x + 1, y) + corner(x, y + 1) +
                   "endloop\nendfacet\nfacet normal 0 0 1\nouter loop\n" + corner(x + 1, y) + corner(x + 1, y + 1) +
                   corner(x, y + 1) + "endloop\nendfacet\n";
    WriteWholeFile(tooth, stl + "endsolid tooth\n");
    window = std::make_unique<TAPPCalyxa3D>();
    struct MainFormScope {
        explicit MainFormScope(QWidget* w) { TZELForm::Application().MainForm = w; }
        ~MainFormScope() { TZELForm::Application().MainForm = nullptr; }
    } mainForm(window.get());
    // A window at the screen's top right, well away from its middle, with
    // room for the dialogs over it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window->resize(screen.width() * 7 / 10, screen.height() * 13 / 20);
    window->move(screen.right() - screen.width() * 7 / 10 - 20, screen.top() + 20);
    window->show();
    ASSERT_FALSE(onscreen::SettledGrab(window.get()).isNull());
    // The window's first activation has run before a patient is open: run
    // later, it would offer a patient without models the New Patient dialog,
    // whose loop nobody here ends.
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !window->IsFirstActivationPending(); }, 60000))
        << "the main window's first activation never ran";
    apptest::NullProgress progress;
    window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(patient, true, false), &progress);
    const std::optional<platform::WindowOnScreen> main = platform::ShownWindow(window.get());
    ASSERT_TRUE(main && main->framed);
    const QPoint middle = main->Frame().center();
    ASSERT_GT((middle - screen.center()).manhattanLength(), 150) << "the window stands in the screen's middle";

    std::vector<std::string> seen;
    std::vector<QPoint> offsets; // of each dialog's middle from the main window's
    ModalScript person([&](QWidget* modal) -> ModalScript::Action {
        auto* report = qobject_cast<TImportErrorDialog*>(modal);
        auto* models = qobject_cast<TImportGenericModelsDialog*>(modal);
        if (!report && !models)
            return nullptr;
        const std::optional<platform::WindowOnScreen> shown = platform::ShownWindow(modal);
        if (!modal->windowHandle()->isExposed() || !shown || !shown->framed || onscreen::SettledGrab(modal).isNull())
            return nullptr;
        seen.push_back(modal->windowTitle().toStdString());
        offsets.push_back(platform::ShownWindow(modal)->Frame().center() - middle);
        QPushButton* close = report ? report->CloseButton : models->CancelButton;
        return [close] { QTest::mouseClick(close, Qt::LeftButton); };
    });
    const QRect area = onscreen::ScreenRect(window->ClientArea);
    ASSERT_TRUE(onscreen::WaitUntil([&] { return QApplication::topLevelAt(area.center()) == window.get(); }, 180000));
    EXPECT_EQ(DragFilesTo({archive, tooth}, area.center()), "copy");
    ASSERT_TRUE(onscreen::WaitUntil([&] { return seen.size() == 2 && !QApplication::activeModalWidget(); }, 60000))
        << seen.size();
    EXPECT_EQ(seen, (std::vector<std::string>{"Import Results", "Import Models"}));
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_LE(std::abs(offsets[i].x()), 20) << seen[i] << ": " << offsets[i].x() << ", " << offsets[i].y();
        EXPECT_LE(std::abs(offsets[i].y()), 20) << seen[i] << ": " << offsets[i].x() << ", " << offsets[i].y();
    }
}

namespace {

// Answers every box with its default button, as a person who presses Enter
// does (and as the programs' box log answers), and keeps what each said.
class DefaultAnswerPresenter : public platform::MessageBoxPresenter {
public:
    platform::MessageBoxResult Show(QWidget*, const std::string&, const std::string& text,
                                    platform::MessageBoxIcon, platform::MessageBoxButtons buttons,
                                    platform::MessageBoxDefaultButton defaultButton) override
    {
        texts.push_back(text);
        const bool first = defaultButton == platform::MessageBoxDefaultButton::First;
        switch (buttons) {
        case platform::MessageBoxButtons::YesNo:
        case platform::MessageBoxButtons::YesNoCancel:
            return first ? platform::MessageBoxResult::Yes : platform::MessageBoxResult::No;
        case platform::MessageBoxButtons::OKCancel:
            return first ? platform::MessageBoxResult::OK : platform::MessageBoxResult::Cancel;
        default:
            return platform::MessageBoxResult::OK;
        }
    }
    std::vector<std::string> texts;
};

} // namespace

// With the patient 000777 open, archives dragged from a file manager onto the
// main window: one of another patient, one without an ID and one whose ID is
// "Deleted Patients" are asked about before anything is written, naming both
// patients, No by default; No leaves the open patient's folder byte for byte
// and shows the archive as canceled. An archive of the open patient (its ID
// in another letter case) goes on as ever, without that question.
TEST_F(MainWindowDropTest, AnArchiveOfAnotherPatientDroppedOnTheMainWindowIsAskedAboutFirst)
{
    apptest::RealImportDialogsScope import;
    auto presenter = std::make_shared<DefaultAnswerPresenter>();
    const auto previousPresenter = platform::SetMessageBoxPresenter(presenter);
    struct Restore {
        std::shared_ptr<platform::MessageBoxPresenter> previous;
        ~Restore() { platform::SetMessageBoxPresenter(previous); }
    } restore{previousPresenter};

    const std::string open = MakeSamplePatient(data->Path(), "000777");
    {
        TPatientINI ini(open);
        ini.FirstName = "Ann";
        ini.LastName = "Lee";
        ini.Save();
    }
    window = std::make_unique<TAPPCalyxa3D>();
    struct MainFormScope {
        explicit MainFormScope(QWidget* w) { TZELForm::Application().MainForm = w; }
        ~MainFormScope() { TZELForm::Application().MainForm = nullptr; }
    } mainForm(window.get());
    window->resize(1200, 900);
    window->show();
    ASSERT_FALSE(onscreen::SettledGrab(window.get()).isNull());
    // The window's first activation has run before a patient is open: run
    // later, it would offer a patient without models the New Patient dialog,
    // whose loop nobody here ends.
    ASSERT_TRUE(onscreen::WaitUntil([&] { return !window->IsFirstActivationPending(); }, 60000))
        << "the main window's first activation never ran";
    apptest::NullProgress progress;
    window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(open, true, false), &progress);
    ASSERT_NE(window->CurrentPatData(), nullptr);

    // The person takes every series the series dialog offers and closes the
    // results, which are kept.
    std::vector<std::string> rows;
    bool resultsClosed = false;
    ModalScript person([&](QWidget* modal) -> ModalScript::Action {
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return nullptr;
        if (auto* series = qobject_cast<TImportSeriesDialog*>(modal))
            return [series] { QTest::mouseClick(series->ImportButton, Qt::LeftButton); };
        if (auto* report = qobject_cast<TImportErrorDialog*>(modal)) {
            for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = report->ErrorListView->topLevelItem(i);
                rows.push_back(item->text(0).toStdString() + ": " + item->text(1).toStdString());
            }
            return [report, &resultsClosed] {
                resultsClosed = true;
                QTest::mouseClick(report->CloseButton, Qt::LeftButton);
            };
        }
        return nullptr;
    });

    const std::string canceled = "The operation was canceled by the user.";
    const struct Case {
        const char* name;
        const char* id;
        const char* archivePatient; // as the question names it; null: no question
    } cases[] = {
        {"other", "OTHER1", "(ID OTHER1)"},
        {"blank", "", "(no ID)"},
        {"deleted", "Deleted Patients", "(ID Deleted Patients)"},
        {"same", "000777 ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = apptest::SampleArchive(data->Path(), c.name, c.id);
        const auto before = TreeSnapshot(open);
        presenter->texts.clear();
        rows.clear();
        resultsClosed = false;
        const QRect area = onscreen::ScreenRect(window->ClientArea);
        ASSERT_TRUE(onscreen::WaitUntil([&] { return QApplication::topLevelAt(area.center()) == window.get(); },
                                        180000));
        EXPECT_EQ(DragFilesTo({archive}, area.center()), "copy");
        ASSERT_TRUE(onscreen::WaitUntil([&] { return resultsClosed && !QApplication::activeModalWidget(); }, 120000));
        if (c.archivePatient) {
            EXPECT_EQ(presenter->texts,
                      std::vector<std::string>{"The archive holds the patient " + std::string(c.archivePatient) +
                                               ", not the open patient Ann Lee (ID 000777).  Do you want to import "
                                               "its models into the open patient all the same?  Its series then "
                                               "become series of Ann Lee (ID 000777)."});
            EXPECT_EQ(rows, std::vector<std::string>{archive + ": " + canceled});
            EXPECT_EQ(TreeSnapshot(open), before) << "the open patient's folder changed";
        } else {
            EXPECT_EQ(rows, std::vector<std::string>{archive + ": Successful."});
            for (const std::string& text : presenter->texts)
                EXPECT_EQ(text.find("The archive holds"), std::string::npos) << text;
        }
    }
}

// Files dragged from another program onto the main window, with the real
// pointer and the X server's drag and drop protocol, as a person drags them
// from a file manager.
#include <gtest/gtest.h>

#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "app3d/Newpatientactiondialog.h"
#include "app3d/PatientDirectoryHandle.h"
#include "patientstore/Patini.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"

namespace {

// Drags the file from another program to the screen point and drops it there;
// "copy" when the window there took it, "refused" when not.
std::string DragFileTo(const std::string& file, const QPoint& point)
{
    QProcess probe;
    probe.start(DRAG_FILES_PROBE,
                {QString::number(point.x()), QString::number(point.y()), QString::fromStdString(file)});
    // This program's windows answer the drag meanwhile.
    onscreen::WaitUntil([&] { return probe.state() == QProcess::NotRunning; }, 30000);
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
    }
    return probe.readAllStandardOutput().trimmed().toStdString();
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
    ASSERT_TRUE(onscreen::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                                    20000));
    apptest::NullProgress progress;
    window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(patient, true, false), &progress);
    ASSERT_NE(window->CurrentPatData(), nullptr);

    std::string answer;
    bool closedByTheDrop = false;
    bool aboutOpened = false;
    bool dialogBackInFront = false;
    // The dialog runs its own loop: look for it from a timer.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        TNewPatientActionDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TNewPatientActionDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        look.stop();
        // As under any modal dialog, a click on the main window does nothing
        // and brings the dialog back to the front.
        const QPoint park = onscreen::ScreenRect(window->ClientArea).center();
        onscreen::Click(window->BtnAbout, park);
        apptest::ProcessEventsFor(300);
        dialogBackInFront = onscreen::WaitUntil([&] { return dialog->isActiveWindow(); }, 5000);
        // A point of the main window's view area well away from the dialog.
        const QRect area = onscreen::ScreenRect(window->ClientArea);
        const QPoint point = area.bottomLeft() + QPoint(40, -40);
        EXPECT_FALSE(dialog->frameGeometry().contains(point));
        answer = DragFileTo(scan, point);
        apptest::ProcessEventsFor(100);
        closedByTheDrop = !dialog->isVisible();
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

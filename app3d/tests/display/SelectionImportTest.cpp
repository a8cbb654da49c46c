// A selection of files made by others, as a person picks or drags it: sound
// scans, damaged scans and a file of another kind together. The scans are read
// as scans whatever else is chosen, each once; the other file is named in the
// archive report; the damaged scans are refused together, each with what is
// wrong with it, and the sound ones reach the "Import Models" dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <fstream>
#include <memory>
#include <set>

#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "app3d/Main.h"
#include "app3d/PatientDirectoryHandle.h"
#include "app3d/Tools1.h"
#include "common/graphics/vtkZELLogOutputWindow.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/tests/ModalScript.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/RealTestData.h"

namespace {

const std::string kReal = std::string(VLD_TESTDATA_REAL) + "/";
const std::string kSoundPly = kReal + "iosseg/003_L.ply";
const std::string kSoundStl = kReal + "sjtu-dental/case60_lower.stl";
const std::string kBinaryCount = kReal + "npm-stl-models/broken/incorrectFaceCounter.bin.stl";
const std::string kQuad = kReal + "npm-stl-models/broken/quad.ascii.stl";
const std::string kEmpty = kReal + "assimp/invalid/empty.ply";
const std::string kOff = kReal + "assimp/invalid/OutOfMemory.off";

const std::set<std::string> kSelection = {kSoundPly, kSoundStl, kBinaryCount, kQuad, kEmpty, kOff};

// The files of the selection in different folders: named with their paths.
const std::string kRefusals =
    "The following files cannot be imported:\n\n\"" + kEmpty + "\" is empty.\n\"" + kBinaryCount +
    "\" is a damaged binary STL: its header counts 66 triangles, which take 3384 bytes, but the file has 284.\n\"" +
    kQuad + "\" is not a valid ASCII STL (line 7: expected \"endloop\", found \"vertex\").";

// VTK's messages, and with them the refusals, go to a log file for the life
// of the object, as in the program.
class LogScope {
public:
    explicit LogScope(const std::string& path) : previous_(vtkOutputWindow::GetInstance())
    {
        RouteVtkMessagesToLog(path);
    }
    ~LogScope() { vtkOutputWindow::SetInstance(previous_); }

private:
    vtkSmartPointer<vtkOutputWindow> previous_;
};

// How many lines of the log refuse the file.
int RefusalsOf(const std::string& log, const std::string& file)
{
    std::ifstream in(log);
    int found = 0;
    for (std::string line; std::getline(in, line);)
        found += line.find("Refused \"" + file + "\":") != std::string::npos;
    return found;
}

// What the person saw of the import: the archive report's rows, the files of
// the rows of "Import Models" (which is then cancelled).
struct Seen {
    std::vector<std::string> reportRows;
    std::set<std::string> modelFiles;
    int modelDialogs = 0;
};

std::unique_ptr<ModalScript> PlayThePerson(Seen& seen)
{
    return std::make_unique<ModalScript>([&seen](QWidget* modal) -> ModalScript::Action {
        if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
            return [report, &seen] {
                for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i)
                    seen.reportRows.push_back(
                        platform::FileNameOf(report->ErrorListView->topLevelItem(i)->text(0).toStdString()) + ": " +
                        report->ErrorListView->topLevelItem(i)->text(1).toStdString());
                QTest::mouseClick(report->CloseButton, Qt::LeftButton);
            };
        if (auto* models = qobject_cast<TImportGenericModelsDialog*>(modal))
            return [models, &seen] {
                ++seen.modelDialogs;
                for (const ImportListEntry& row : models->Entries())
                    seen.modelFiles.insert(row.FileName);
                QTest::mouseClick(models->CancelButton, Qt::LeftButton);
            };
        return nullptr;
    });
}

// Why the selection cannot be imported here; "" when its files are here.
std::string MissingRealFile()
{
    for (const std::string& file : kSelection)
        if (!platform::IsRegularFile(file))
            return realdata::Absent(file);
    return {};
}

void ExpectTheSelectionHandledFileByFile(const Seen& seen, const testenv::RecordingPresenter& boxes,
                                         const std::string& log)
{
    EXPECT_EQ(seen.reportRows,
              std::vector<std::string>{"OutOfMemory.off: The file \"OutOfMemory.off\" is neither a patient archive "
                                       "nor a model file this program reads (STL, PLY, OBJ)."});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kRefusals);
    EXPECT_EQ(seen.modelDialogs, 1);
    EXPECT_EQ(seen.modelFiles, (std::set<std::string>{kSoundPly, kSoundStl}));
    // Each file read and refused once.
    for (const std::string& file : {kEmpty, kBinaryCount, kQuad, kOff})
        EXPECT_EQ(RefusalsOf(log, file), 1) << file;
}

// The program as it starts, with VTK's messages in a log file, on the sample
// data path; the real files of the selection are at hand.
class SelectionImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!apptest::HasDisplay())
            GTEST_SKIP() << "needs an X display with OpenGL";
        if (const std::string missing = MissingRealFile(); !missing.empty())
            GTEST_SKIP() << missing;
        data = std::make_unique<apptest::SampleDataPath>();
        logScope = std::make_unique<LogScope>(log);
        dialogs = std::make_unique<apptest::RealImportDialogsScope>();
    }
    void TearDown() override { window.reset(); }

    // The main window at a fixed size, once the X server shows it, on a
    // session of the sample patient.
    void OpenMainWindow()
    {
        window = std::make_unique<TAPPCalyxa3D>();
        window->resize(1200, 900);
        window->show();
        ASSERT_TRUE(onscreen::WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                                        180000));
        apptest::NullProgress progress;
        window->OpenPatientSession(std::make_unique<CX3D::PatientDirectoryHandle>(data->SamplePatient(), true, false),
                                   &progress);
        ASSERT_NE(window->CurrentPatData(), nullptr);
    }

    std::unique_ptr<apptest::SampleDataPath> data;
    testenv::PresenterScope boxes;
    TestDirectory logFolder;
    const std::string log = logFolder.File("vld3d.log");
    std::unique_ptr<LogScope> logScope;
    std::unique_ptr<apptest::RealImportDialogsScope> dialogs;
    std::unique_ptr<TAPPCalyxa3D> window;
};

} // namespace

TEST_F(SelectionImportTest, ToolsImportSeriesReadsTheScansOfAMixedSelectionOnce)
{
    TTools tools(nullptr, "000123", 1.0);
    tools.FSkipOwnerCheck = true; // shown without its modal run
    tools.show();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return tools.windowHandle() && tools.windowHandle()->isExposed(); }, 180000));

    Seen seen;
    const auto person = PlayThePerson(seen);
    dialogs->files->Confirm(std::vector<std::string>(kSelection.begin(), kSelection.end()));
    QTest::mouseClick(tools.ImportButton, Qt::LeftButton);

    ExpectTheSelectionHandledFileByFile(seen, *boxes.presenter, log);
}

TEST_F(SelectionImportTest, AMixedSelectionDroppedOnTheMainWindowIsReadOnce)
{
    if (!onscreen::CanSendInput())
        GTEST_SKIP() << "needs xdotool";
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());

    // Dragged from another program with the real pointer, onto the window
    // once the window manager has placed it and it is the one at the point.
    window->raise();
    window->activateWindow();
    ASSERT_FALSE(onscreen::SettledGrab(window.get()).isNull());
    const QPoint point = onscreen::ScreenRect(window->ClientArea).center();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return QApplication::topLevelAt(point) == window.get(); }, 180000));
    Seen seen;
    const auto person = PlayThePerson(seen);
    QStringList arguments = {QString::number(point.x()), QString::number(point.y())};
    for (const std::string& file : kSelection)
        arguments << QString::fromStdString(file);
    // The other program waits for each step of the drag, and may be slow at it.
    const apptest::DragResult drag = apptest::RunDragProbe(arguments);
    ASSERT_TRUE(drag.ended) << drag.report;
    EXPECT_EQ(drag.answer, "copy") << drag.report;
    // The import runs once the drop has returned; it is over when the model
    // dialog has been seen and closed.
    ASSERT_TRUE(onscreen::WaitUntil([&] { return seen.modelDialogs > 0 && !QApplication::activeModalWidget(); },
                                    60000));
    testpump::PumpEventsFor(300);

    ExpectTheSelectionHandledFileByFile(seen, *boxes.presenter, log);
}

// A drop that reaches the window twice before its import has begun (a drag
// source that delivers it again) imports the files once: the second
// import request finds nothing left waiting.
TEST_F(SelectionImportTest, ADropDeliveredTwiceIsReadOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenMainWindow());

    Seen seen;
    const auto person = PlayThePerson(seen);
    const std::vector<std::string> files(kSelection.begin(), kSelection.end());
    ASSERT_TRUE(apptest::DropFiles(window.get(), files));
    ASSERT_TRUE(apptest::DropFiles(window.get(), files));
    ASSERT_TRUE(onscreen::WaitUntil([&] { return seen.modelDialogs > 0 && !QApplication::activeModalWidget(); },
                                    60000));
    testpump::PumpEventsFor(500);

    ExpectTheSelectionHandledFileByFile(seen, *boxes.presenter, log);
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVTKOpenGLNativeWidget.h>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>

#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportTestSupport.h"
#include "ModalScript.h"
#include "general/ProgressForm.h"
#include "general/tests/TestEnvironment.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TempFolder.h"

using namespace importtest;

namespace {

// A closed torus of 2 u v triangles around (x0, 0, 0).
vtkSmartPointer<vtkPolyData> Torus(int u, int v, double x0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            const double a = 2 * M_PI * i / u, b = 2 * M_PI * j / v;
            points->InsertNextPoint(x0 + (4 + std::cos(b)) * std::cos(a), (4 + std::cos(b)) * std::sin(a),
                                    std::sin(b));
        }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto id = [u, v](int i, int j) { return static_cast<vtkIdType>((i % u) * v + j % v); };
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            const vtkIdType first[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType second[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// count tori of 2 u v triangles each, side by side, as one file's objects.
vtkSmartPointer<vtkPolyData> Tori(int count, int u, int v)
{
    std::vector<vtkSmartPointer<vtkPolyData>> parts;
    for (int k = 0; k < count; ++k)
        parts.push_back(Torus(u, v, 12.0 * k));
    return Combined(parts);
}

// What the X server shows of the dialog's own window (wherever the window
// manager has put it meanwhile).
QImage GrabWindowOf(QWidget* dialog)
{
    return dialog->screen()->grabWindow(dialog->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the person saw and did after "Import to series...".
struct Observed {
    QPointer<QWidget> roles;              // the "Import Series" dialog while it exists
    bool rolesShown = false;
    bool progressShown = false;           // the progress window of the join showed
    bool progressBeforeRoles = false;     // ... before the role dialog was made
    std::string progressMessage;
    bool inputSent = false;               // the click and key went out at the exposure
    bool cancelJoin = false;              // the person presses Cancel as the progress window appears
    bool cancelPressed = false;           // ... and the window took the press
    QPointer<TProgressForm> progress;
    QImage atFirstInput;                  // the screen where the dialog is, when its first input came
    QImage atFirstFrame;                  // ... when its preview began to draw the scan
};

// Watches the application's events: the progress window's showing, the role
// dialog's first exposure (where the person presses a key and clicks at once,
// through the X server), the start of its preview's first frame and the
// first input the dialog takes.
class PersonAtTheScreen : public QObject {
public:
    explicit PersonAtTheScreen(Observed& seen) : seen_(seen) { qApp->installEventFilter(this); }
    ~PersonAtTheScreen() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* progress = qobject_cast<TProgressForm*>(watched)) {
                seen_.progressShown = true;
                seen_.progress = progress;
                seen_.progressBeforeRoles = !seen_.rolesShown;
                seen_.progressMessage = progress->MessageLabel->text().toStdString();
                if (const char* keep = std::getenv("VLD_KEEP_SCREENSHOT")) // for a look by hand
                    QTimer::singleShot(300, [keep] {
                        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(keep) + "-progress.png");
                    });
            }
            if (auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(watched); roles && !seen_.rolesShown) {
                seen_.roles = roles;
                seen_.rolesShown = true;
                WatchFirstFrame(roles);
            }
        }
        if (seen_.cancelJoin && !seen_.cancelPressed && seen_.progress && event->type() == QEvent::Expose &&
            watched == seen_.progress->windowHandle() && seen_.progress->windowHandle()->isExposed())
            PressCancel(seen_.progress);
        auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(seen_.roles);
        if (roles && !seen_.inputSent && event->type() == QEvent::Expose && watched == roles->windowHandle() &&
            roles->windowHandle()->isExposed()) {
            seen_.inputSent = true;
            SendInput(roles);
        }
        const bool input = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress;
        if (roles && input && seen_.atFirstInput.isNull()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == roles)
                seen_.atFirstInput = GrabWindowOf(roles);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The moment the window is on screen: Down in the list (the focus is
    // there), then a click on "Upper model or impression".
    static void SendInput(TImportGenericModelSeriesDialog* roles)
    {
        const QString window = QString::number(roles->winId());
        const QPoint button = onscreen::ScreenRect(roles->UpperModelButton).center();
        onscreen::Xdotool({"windowactivate", "--sync", window});
        onscreen::Xdotool({"key", "--clearmodifiers", "Down"});
        onscreen::Xdotool({"mousemove", "--sync", QString::number(button.x()), QString::number(button.y()),
                           "click", "1"});
    }

    // A click on the progress window's Cancel the moment it is on screen,
    // waited for until the window has taken it (the work has not begun).
    void PressCancel(TProgressForm* progress)
    {
        seen_.cancelPressed = true;
        onscreen::Click(progress->CancelButton, onscreen::ScreenRect(progress).bottomRight() + QPoint(40, 40));
        onscreen::WaitUntil([progress] { return progress->CancelRequested(); }, 5000);
    }

    // What the screen shows when the preview starts to draw the scan (the
    // long part of the dialog's first drawing).
    void WatchFirstFrame(TImportGenericModelSeriesDialog* roles)
    {
        auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
        observer->SetClientData(this);
        observer->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
            Observed& seen = static_cast<PersonAtTheScreen*>(self)->seen_;
            if (seen.atFirstFrame.isNull() && seen.roles)
                seen.atFirstFrame = GrabWindowOf(seen.roles);
        });
        roles->Preview->renderWindow()->AddObserver(vtkCommand::StartEvent, observer);
    }

    Observed& seen_;
};

// The scan and a bite of two small objects beside it.
std::set<std::string> ScanAndBite(const std::string& folder, const std::string& scan)
{
    const std::string bite = folder + "/bite.stl";
    WriteBinaryStl(bite, Tori(2, 20, 10));
    return {scan, bite};
}

// The scan's first object labelled (its objects now go on as one model) and
// the bite's two objects checked: three models for the role dialog.
void LabelScanAndCheckBite(TImportGenericModelsDialog& dialog)
{
    dialog.SetPopupMode(pmExplicit);
    dialog.SetPopupParent(nullptr);
    const int rows = static_cast<int>(dialog.Entries().size());
    ASSERT_GE(rows, 3);
    dialog.Objects().ChooseSegment(0, FirstToothItem);
    dialog.Objects().SetChecked(rows - 1, true);
    dialog.Objects().SetChecked(rows - 2, true);
    dialog.RefreshList();
}

// Where a control lies in a picture of its dialog.
QRect PlaceIn(const QWidget* dialog, const QWidget* control)
{
    return QRect(control->mapTo(dialog, QPoint(0, 0)), control->size());
}

} // namespace

// "Import to series..." on a large scan: the join of its objects runs under
// the progress window, and the "Import Series" dialog is drawn on screen
// before it takes input; a key and a click sent the moment it appears both
// count.
TEST(LargeScanImportTest, ProgressShowsAndTheRoleDialogIsDrawnBeforeItTakesInput)
{
    EnsureApp();
    if (!HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run with the window manager)";
    TempFolder folder("/tmp", "vld-import-large-");
    testenv::PresenterScope boxes;
    const std::string patient = MakePatientFolder(folder.Root());
    // Twelve objects of 25,000 triangles (an 8M-triangle scan can be given for a look by hand).
    std::string scan = folder.Root() + "/arch.stl";
    if (const char* given = std::getenv("VLD_LARGE_SCAN_STL"))
        scan = given;
    else
        WriteBinaryStl(scan, Tori(12, 125, 100));
    TImportGenericModelsDialog dialog(nullptr, patient, ScanAndBite(folder.Root(), scan));
    ASSERT_NO_FATAL_FAILURE(LabelScanAndCheckBite(dialog));

    Observed seen;
    PersonAtTheScreen person(seen);
    bool clicked = false, looked = false, closed = false;
    int rolesAfterInput[3] = {-1, -1, -1};
    int currentAfterInput = -1;
    QImage settled;
    std::vector<std::pair<std::string, QRect>> controls;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (modal == &dialog && !clicked && dialog.windowHandle() && dialog.windowHandle()->isExposed())
            return [&] {
                clicked = true;
                const QRect frame = onscreen::ScreenRect(&dialog);
                onscreen::Click(dialog.ImportButton, frame.bottomRight() + QPoint(40, 40));
            };
        auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal);
        if (roles && !looked && !seen.atFirstInput.isNull() && roles->FilesList->currentRow() == 2)
            return [&, roles] {
                looked = true;
                for (int i = 0; i < 3; ++i)
                    rolesAfterInput[i] = roles->Rows()[i].Role;
                currentAfterInput = roles->FilesList->currentRow();
                onscreen::SettledGrab(roles);
                settled = GrabWindowOf(roles);
                for (const QWidget* control : std::initializer_list<const QWidget*> {
                         roles->PatientInfoLabel, roles->DirectionsLabel, roles->CancelButton,
                         roles->LowerModelButton})
                    controls.emplace_back(control->objectName().toStdString(), PlaceIn(roles, control));
                roles->reject();
            };
        if (modal == &dialog && seen.rolesShown && !closed)
            return [&] {
                closed = true;
                dialog.reject();
            };
        return nullptr;
    });
    // Never hang: give up after two minutes (no later than this test: the
    // timer goes with the dialog).
    QTimer::singleShot(120000, &dialog, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    dialog.ShowModal();

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(seen.progressShown) << "no progress window while the objects were joined";
    EXPECT_TRUE(seen.progressBeforeRoles);
    EXPECT_EQ(seen.progressMessage, "Joining objects...");
    ASSERT_TRUE(seen.rolesShown) << "the \"Import Series\" dialog never showed";
    ASSERT_TRUE(seen.inputSent);
    ASSERT_FALSE(seen.atFirstInput.isNull()) << "the dialog took no input";
    // The key and the click both arrived: Down selected the second row, the
    // click made it the upper model and went on to the third.
    EXPECT_EQ(rolesAfterInput[0], ImportObjectNone);
    EXPECT_EQ(rolesAfterInput[1], ImportObjectUpper);
    EXPECT_EQ(currentAfterInput, 2);

    // When the preview began to draw the scan, and when the first input
    // came, the screen showed the dialog's controls as they look once it has
    // settled (those the input does not change).
    ASSERT_FALSE(settled.isNull());
    ASSERT_FALSE(seen.atFirstFrame.isNull()) << "the preview never drew";
    if (const char* keep = std::getenv("VLD_KEEP_SCREENSHOT")) {
        seen.atFirstFrame.save(QString(keep) + "-first-frame.png");
        seen.atFirstInput.save(QString(keep) + "-first-input.png");
        settled.save(QString(keep) + "-settled.png");
    }
    ASSERT_EQ(controls.size(), 4u);
    for (const auto& [moment, picture] : {std::make_pair("its preview began to draw", seen.atFirstFrame),
                                          std::make_pair("it took its first input", seen.atFirstInput)}) {
        ASSERT_EQ(picture.size(), settled.size()) << moment;
        for (const auto& [name, rect] : controls) {
            const QImage before = picture.copy(rect);
            const QImage after = settled.copy(rect);
            EXPECT_LT(onscreen::CountDifferentPixels(before, after, 8), before.width() * before.height() / 50)
                << name << " was not on screen when " << moment;
        }
    }
}

// Cancel pressed as the progress window of the join appears: the join stops,
// no "Import Series" dialog comes, and the rows stay as they were.
TEST(LargeScanImportTest, CancelDuringTheJoinLeavesTheRowsAsTheyWere)
{
    EnsureApp();
    if (!HasDisplay() || !onscreen::CanSendInput())
        GTEST_SKIP() << "needs a display with xdotool (run under xvfb-run with the window manager)";
    TempFolder folder("/tmp", "vld-import-large-");
    testenv::PresenterScope boxes;
    const std::string patient = MakePatientFolder(folder.Root());
    const std::string scan = folder.Root() + "/arch.stl";
    WriteBinaryStl(scan, Tori(12, 50, 40));
    TImportGenericModelsDialog dialog(nullptr, patient, ScanAndBite(folder.Root(), scan));
    ASSERT_NO_FATAL_FAILURE(LabelScanAndCheckBite(dialog));
    std::vector<bool> checkedBefore;
    for (const ImportListEntry& row : dialog.Entries())
        checkedBefore.push_back(row.Checked);

    Observed seen;
    seen.cancelJoin = true;
    PersonAtTheScreen person(seen);
    bool clicked = false, closed = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (modal == &dialog && !clicked && dialog.windowHandle() && dialog.windowHandle()->isExposed())
            return [&] {
                clicked = true;
                onscreen::Click(dialog.ImportButton, onscreen::ScreenRect(&dialog).bottomRight() + QPoint(40, 40));
            };
        if (modal == &dialog && (seen.progressShown || seen.rolesShown) && !closed)
            return [&] {
                closed = true;
                dialog.reject();
            };
        if (qobject_cast<TImportGenericModelSeriesDialog*>(modal))
            return [modal] { static_cast<QDialog*>(modal)->reject(); };
        return nullptr;
    });
    QTimer::singleShot(60000, &dialog, [&] { // never hang, within this test only
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    dialog.ShowModal();

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(seen.progressShown);
    EXPECT_TRUE(seen.cancelPressed);
    EXPECT_FALSE(seen.rolesShown) << "the join went on after Cancel";
    EXPECT_FALSE(dialog.Imported);
    std::vector<bool> checkedAfter;
    for (const ImportListEntry& row : dialog.Entries())
        checkedAfter.push_back(row.Checked);
    EXPECT_EQ(checkedAfter, checkedBefore);
}

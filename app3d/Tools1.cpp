/*
 * Builds the Tools window (series list, function buttons, ID list, a VTK preview and a log), then
 * reads the data path and selects the open patient. Choosing an ID row runs SelectPatient, which
 * sets PatientDirectory and SeriesRows, selects series row 0 and draws it through
 * LoadSeriesPreview; that fills ShownModelFiles and MainModelFiles, which the swap command reads.
 * Each command checks SelectedPatientGone before and after its dialog, runs its disk step through
 * RunUnlessGone, sets PatientChanged when the open patient is touched and then reselects the ID
 * row to reload. Imports reach the window through static callbacks given the window as user data.
 */
#include "Tools1.h"

// Our headers first: the X11 headers behind VTK's render windows define "None".
#include "Movetodest1.h"
#include "PatientFolderGone.h"
#include "ToolsDataPath.h"
#include "ToolsModelFiles.h"
#include "ToolsPatientFolders.h"
#include "common/ModelTexture.h"
#include "common/PreviewScene.h"
#include "common/vtkLODActorD.h"
#include "general/CommonDialogs.h"
#include "general/GenericDropTarget.h"
#include "general/HandlerFrame.h"
#include "general/PathUtility.h"
#include "patientstore/Changeseries.h"
#include "patientstore/ExportTask.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/ImportReport.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cerrno>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkLODActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>
#include <vtkTexture.h>

#include "common/graphics/vtkZELRenderWindowInteractor.h"
#include "common/graphics/vtkZELRenderWindows.h"

const char* const SwapConfirmationText = "Any previous user settings for this model may be lost after swapping. Continue?";

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    // The object name lets findChild find the button, as the VLD3D_TEST_CLICKS script does.
    button->setObjectName(name);
    // Every command here changes files: Enter, a stray one or one pressed in
    // a list, presses none of them (no default button).
    button->setAutoDefault(false);
    return button;
}

// The height of one row of a list in its font and style.
int ListRowHeight(QListWidget* list)
{
    // sizeHintForRow needs a row to measure, so a throwaway one is added and deleted again.
    list->addItem(QStringLiteral("X"));
    const int height = list->sizeHintForRow(0);
    delete list->takeItem(0);
    return height;
}

// The preview's kinds: upper, lower and the relaxed-lip face scan.
const ModelType PreviewKinds[3] = {Upper, Lower, FaceRL};

// Runs change; false when it failed and gone says (and has shown) that a
// folder it worked on went meanwhile. Any other failure passes on.
bool RunUnlessGone(const std::function<void()>& change, const std::function<bool()>& gone)
{
    try {
        change();
        return true;
    } catch (const vcl::Exception&) {
        // gone is asked only after a failure; it shows its own message box.
        if (gone())
            return false;
        throw;
    }
}

} // namespace

TTools::TTools(QWidget* owner, const std::string& patientID, double lightIntensity)
    : TZELForm(owner), PatientID(patientID)
{
    setObjectName("Tools");
    SetScaled(false);
    setWindowTitle("Tools");
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(860);
    SetClientHeight(614);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(241);
    GroupBox1 = new QGroupBox("Series", Panel1);
    GroupBox1->setObjectName("GroupBox1");
    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setObjectName("ListBox1");
    GroupBox2 = new QGroupBox("Function", Panel1);
    GroupBox2->setObjectName("GroupBox2");
    SwapUL = MakeButton(GroupBox2, "SwapUL", "Swap U/L");
    Rotate180 = new QCheckBox("with Rotate", GroupBox2);
    Rotate180->setObjectName("Rotate180");
    ChangeSeriesDate = MakeButton(GroupBox2, "ChangeSeriesDate", "Change Series Information");
    MoveTo = MakeButton(GroupBox2, "MoveTo", "Move To ID");
    ExportButton = MakeButton(GroupBox2, "ExportButton", "Export Series...");
    ImportButton = MakeButton(GroupBox2, "ImportButton", "Import Series...");
    BtnExportIDB = MakeButton(GroupBox2, "BtnExportIDB", "Export IDB Models");
    BtnExportIDB->setEnabled(false);
    BtnExportAligned = MakeButton(GroupBox2, "BtnExportAligned", "Export Aligned Models");
    BtnExportAligned->setEnabled(false);
    CaseCourierUploadsButton = MakeButton(GroupBox2, "CaseCourierUploadsButton", "Uploads");
    GroupBox3 = new QGroupBox("ID", Panel1);
    GroupBox3->setObjectName("GroupBox3");
    ListBox2 = new QListWidget(GroupBox3);
    ListBox2->setObjectName("ListBox2");

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    vtkWindow1 = new QVTKOpenGLNativeWidget(Panel2);
    vtkWindow1->setObjectName("vtkWindow1");
    // setRenderWindow keeps its own reference, so these objects outlive the vtkNew locals.
    vtkNew<vtkZELGenericOpenGLRenderWindow> renderWindow;
    vtkNew<vtkZELRenderWindowInteractor> interactor;
    renderWindow->SetInteractor(interactor);
    vtkWindow1->setRenderWindow(renderWindow);
    // Lets eventFilter see the preview's double clicks.
    vtkWindow1->installEventFilter(this);
    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedHeight(91);
    Memo1 = new QPlainTextEdit(Panel3);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* seriesLayout = new QVBoxLayout(GroupBox1);
    seriesLayout->addWidget(ListBox1);
    auto* functionLayout = new QVBoxLayout(GroupBox2);
    auto* swapRow = new QHBoxLayout;
    swapRow->addWidget(SwapUL);
    swapRow->addWidget(Rotate180);
    functionLayout->addLayout(swapRow);
    for (QPushButton* b : {ChangeSeriesDate, MoveTo, ExportButton, ImportButton, BtnExportIDB, BtnExportAligned,
                           CaseCourierUploadsButton})
        functionLayout->addWidget(b);
    auto* idLayout = new QVBoxLayout(GroupBox3);
    idLayout->addWidget(ListBox2);
    auto* leftLayout = new QVBoxLayout(Panel1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(GroupBox1);
    leftLayout->addWidget(GroupBox2);
    // The ID list gets all the spare height of the left column.
    leftLayout->addWidget(GroupBox3, 1);
    auto* memoLayout = new QVBoxLayout(Panel3);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memoLayout->addWidget(Memo1);
    auto* rightLayout = new QVBoxLayout(Panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(vtkWindow1, 1);
    rightLayout->addWidget(Panel3);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);

    Connect(SwapUL, &TTools::SwapULClick);
    Connect(ChangeSeriesDate, &TTools::ChangeSeriesDateClick);
    Connect(MoveTo, &TTools::MoveToClick);
    Connect(ExportButton, &TTools::ExportButtonClick);
    Connect(ImportButton, &TTools::ImportButtonClick);
    // A row chosen with the mouse or the keyboard; rows the window selects
    // itself are chosen with the signals blocked.
    connect(ListBox1, &QListWidget::currentRowChanged, this,
            [this] { zelutil::RunAction(this, [this] { ListBox1Click(); }); });
    connect(ListBox2, &QListWidget::currentRowChanged, this,
            [this] { zelutil::RunAction(this, [this] { ListBox2Click(); }); });

    // Dropped files are accepted when CanImportFiles allows their names and are imported by
    // ImportPendingFiles.
    Drops = std::make_unique<PendingFileDrops>(
        this, [](const std::set<std::string>& names) { return CanImportFiles(names, true, true); },
        [this] { return WorkDirectory.GetPath(); }, [this] { ImportPendingFiles(); });

    // The three buttons of features this edition does not offer.
    BtnExportIDB->hide();
    BtnExportAligned->hide();
    CaseCourierUploadsButton->hide();

    Loaded();

    SetupPreviewWindow(vtkWindow1, lightIntensity, 0, 10, -15);
    // An update rate of 0 leaves the LOD actors their full model while the view is turned.
    if (vtkRenderWindowInteractor* preview = vtkWindow1->renderWindow()->GetInteractor())
        preview->SetDesiredUpdateRate(0);

    DataPath = GetToolsDataPath();
    // No window without a data path: the constructor fails and the caller gets the exception.
    if (DataPath.empty())
        throw vcl::Exception("Can't get data path.");
    FillPatientList();
    // An ID not in the list leaves no row selected and an empty preview.
    SelectPatient(PatientID);
}

TTools::~TTools() = default;

void TTools::ChangeScale(int M, int D)
{
    TZELForm::ChangeScale(M, D);
    // Measured in the font the screen shows, after the scaling: a size taken
    // from it is already a screen size and is not scaled again.
    // Room for four series, as the form's 72 pixels hold in its own font.
    ListBox1->setFixedHeight(4 * ListRowHeight(ListBox1) + 2 * ListBox1->frameWidth());
    MoveTo->setFixedWidth(ChangeSeriesDate->sizeHint().width());
    // The ID list may shrink to two rows, so that the window fits a small
    // screen at a high resolution with the list still on it.
    ListBox2->setMinimumHeight(2 * ListRowHeight(ListBox2) + 2 * ListBox2->frameWidth());
}

void TTools::Connect(QPushButton* button, void (TTools::*handler)())
{
    // The member pointer is captured, so one helper wires each button to its handler inside
    // RunAction.
    connect(button, &QPushButton::clicked, this, [this, handler] { zelutil::RunAction(this, [this, handler] { (this->*handler)(); }); });
}

vtkRenderer* TTools::PreviewRenderer() const
{
    return vtkWindow1->renderWindow()->GetRenderers()->GetFirstRenderer();
}

bool TTools::eventFilter(QObject* watched, QEvent* event)
{
    // The event still goes on to the base filter, so the preview sees the click too.
    if (watched == vtkWindow1 && event->type() == QEvent::MouseButtonDblClick)
        zelutil::RunAction(this, [this] { vtkWindow1DblClick(); });
    return TZELForm::eventFilter(watched, event);
}

void TTools::FillPatientList()
{
    // Clearing and filling would emit currentRowChanged and run ListBox2Click halfway through; the
    // blocker keeps it quiet.
    const QSignalBlocker blockIds(ListBox2);
    ListBox2->clear();
    for (const std::string& name : ListPatientFolders(DataPath))
        ListBox2->addItem(platform::ToQString(name));
}

std::string TTools::SelectedId() const
{
    // No current row gives "", which every command takes as no patient chosen.
    const QListWidgetItem* item = ListBox2->currentRow() >= 0 ? ListBox2->item(ListBox2->currentRow()) : nullptr;
    return item ? platform::FromQString(item->text()) : std::string();
}

const SeriesInfo* TTools::SelectedSeries() const
{
    const int row = ListBox1->currentRow();
    // ListBox1 and SeriesRows are filled together, row for row, so a row indexes SeriesRows
    // directly.
    return row >= 0 && row < static_cast<int>(SeriesRows.size()) ? &SeriesRows[row] : nullptr;
}

bool TTools::SelectedIsOpenPatient() const
{
    return SamePatientId(SelectedId(), PatientID);
}

void TTools::SelectPatient(const std::string& id)
{
    // The first row whose name matches by SamePatientId wins; -1 when none does.
    int row = -1;
    for (int i = 0; i < ListBox2->count(); ++i) {
        if (SamePatientId(platform::FromQString(ListBox2->item(i)->text()), id)) {
            row = i;
            break;
        }
    }
    const QSignalBlocker blockIds(ListBox2);
    const QSignalBlocker blockSeries(ListBox1);
    ListBox2->setCurrentRow(row);
    // The folder the row names: the ID may differ from it in case.
    const std::string folder = row >= 0 ? platform::FromQString(ListBox2->item(row)->text()) : id;
    // PatientDirectory is set even for an ID with no row.
    PatientDirectory = zelutil::JoinPath(DataPath, folder) + "/";
    ListBox1->clear();
    SeriesRows.clear();
    if (row < 0) {
        EmptyPreview();
        return;
    }
    const SeriesInfoSet series = GetPatientDirectorySeries(PatientDirectory);
    // The set is copied into a vector so that a list row can index it.
    SeriesRows.assign(series.begin(), series.end());
    QStringList texts;
    FillSeriesStrings(SeriesRows, &texts);
    ListBox1->addItems(texts);
    if (SeriesRows.empty()) {
        EmptyPreview();
        return;
    }
    // With ListBox1 blocked, the first series is drawn by the direct call below, not by
    // ListBox1Click.
    ListBox1->setCurrentRow(0);
    ShowSelectedSeries();
}

void TTools::RefillPatientList()
{
    // The selection is kept by ID, not by row: when folder "A" before the selected "B" goes, "B"
    // moves from row 1 to row 0 and stays selected.
    const std::string selected = SelectedId();
    FillPatientList();
    SelectPatient(selected);
}

// A command on a patient whose folder went (deleted or renamed in the
// patient information program, on this or another workstation) writes
// nothing: it says so, and the list shows the data path as it is now.
bool TTools::SelectedPatientGone()
{
    // Only a selected patient whose folder is no longer a folder counts as gone.
    if (SelectedId().empty() || platform::IsFolder(PatientDirectory))
        return false;
    const std::string folder = PatientDirectory;
    // The open patient's models are closed too, and that is said.
    if (!(SelectedIsOpenPatient() && OpenPatientGone && OpenPatientGone()))
        ShowMessageBox(this, PatientFolderGoneText(folder), MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
    RefillPatientList();
    return true;
}

bool TTools::DestinationGone(const std::string& destination, const SeriesInfo& series, bool went)
{
    // Three cases: folder there and not reported missing returns false; reported missing though
    // now back says it went; absent says it is gone.
    const bool back = platform::IsFolder(destination);
    if (back && !went)
        return false;
    // "D/P1" and "D/P1/" both give "D/P1/".
    const std::string folder = platform::WithoutTrailingSlash(destination) + "/";
    ShowMessageBox(this,
                   "The series " + FormatSeriesInfo(series) + " was not moved.  " +
                       (back ? PatientFolderWentText(folder) : PatientFolderGoneText(folder)),
                   MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    RefillPatientList();
    // A destination that is the open patient's folder also lets the main window close its models;
    // its result is not used.
    if (SamePatientId(platform::FileNameOf(platform::WithoutTrailingSlash(destination)), PatientID) &&
        OpenPatientGone)
        OpenPatientGone();
    return true;
}

void TTools::SelectPatientAt(int row)
{
    // -1 or a row past the end empties the series list and the preview.
    if (row < 0 || row >= ListBox2->count()) {
        const QSignalBlocker blockSeries(ListBox1);
        ListBox1->clear();
        SeriesRows.clear();
        EmptyPreview();
        return;
    }
    SelectPatient(platform::FromQString(ListBox2->item(row)->text()));
}

void TTools::ListBox1Click()
{
    ShowSelectedSeries();
}

void TTools::ListBox2Click()
{
    SelectPatientAt(ListBox2->currentRow());
}

void TTools::EmptyPreview()
{
    // The file names go too, so that a swap sees no models.
    for (std::string& file : ShownModelFiles)
        file.clear();
    for (std::string& file : MainModelFiles)
        file.clear();
    PreviewRenderer()->RemoveAllViewProps();
    vtkWindow1->renderWindow()->Render();
}

void TTools::ShowSelectedSeries()
{
    PreviewRenderer()->RemoveAllViewProps();
    if (const SeriesInfo* series = SelectedSeries())
        LoadSeriesPreview(series->Date);
    ResetPreviewCamera();
}

void TTools::ResetPreviewCamera()
{
    vtkRenderer* renderer = PreviewRenderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    // The camera looks down the z axis with y up; ResetCamera keeps that direction and moves it to
    // fit the models.
    camera->SetPosition(0, 0, 10000);
    camera->SetViewUp(0, 1, 0);
    renderer->ResetCamera();
    vtkWindow1->renderWindow()->Render();
}

void TTools::vtkWindow1DblClick()
{
    ResetPreviewCamera();
}

void TTools::LoadSeriesPreview(platform::TDateTime date)
{
    // For each kind, shown is the first lookup that finds a file: number FinalModelNumber, then
    // number 0 with the fourth argument false, then with it true; MainModelFiles keeps the last
    // one.
    for (int entry = 0; entry < 3; ++entry) {
        const ModelType kind = PreviewKinds[entry];
        const std::string exact = FindModelFile(PatientDirectory, kind, date, 0, true, false);
        std::string anyPlain = FindModelFile(PatientDirectory, kind, date, 0, false, false);
        if (anyPlain.empty())
            anyPlain = exact;
        std::string shown = FindModelFile(PatientDirectory, kind, date, FinalModelNumber, false, false);
        if (shown.empty())
            shown = anyPlain;
        const std::string shownPath = PatientDirectory + shown;
        // A kind with no such file on disk leaves both of its entries empty.
        if (shown.empty() || !platform::IsRegularFile(shownPath)) {
            ShownModelFiles[entry].clear();
            MainModelFiles[entry].clear();
            continue;
        }
        ShownModelFiles[entry] = shownPath;
        MainModelFiles[entry] = PatientDirectory + exact;
        // The face scan only stands in for a series without models.
        if (entry == 2 && (!ShownModelFiles[0].empty() || !ShownModelFiles[1].empty()))
            continue;

        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        auto image = vtkSmartPointer<vtkImageData>::New();
        const int result = LoadPlyWithTexture(shownPath.c_str(), mesh, image, nullptr);
        // An unreadable file is recorded but not drawn; any other result draws the mesh, with its
        // texture only when kModelLoaded.
        if (result == kModelUnreadable)
            continue;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(mesh);
        mapper->ScalarVisibilityOff();
        // A process-wide VTK setting, not one of this mapper.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        auto actor = vtkSmartPointer<vtkLODActorD>::New();
        actor->SetMapper(mapper);
        // Each model in the material the main window gives it: arches lit
        // like the session's models (full ambient light on top of the
        // diffuse light would wash a texture out to white), face scans in
        // their texture's own colours.
        const bool faceScan = entry == 2;
        if (!faceScan)
            SetActorMaterial(actor);
        if (result == kModelLoaded) {
            actor->SetTexture(MakeLimitedTexture(image));
            if (faceScan) {
                actor->GetProperty()->SetAmbientColor(1, 1, 1);
                actor->GetProperty()->SetAmbient(1.0);
            }
        }
        PreviewRenderer()->AddActor(actor);
    }
}

void TTools::SwapULClick()
{
    const SeriesInfo* series = SelectedSeries();
    const std::string id = SelectedId();
    // Nothing is asked without a series and an ID.
    if (!series || id.empty() || SelectedPatientGone())
        return;
    if (ShowMessageBox(this, SwapConfirmationText, MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                       MessageBoxDefaultButton::First) != MessageBoxResult::Yes)
        return;
    // The question may have stayed up a long while.
    if (SelectedPatientGone())
        return;
    // Set before the disk step, so the main window reloads even when the step fails.
    if (SelectedIsOpenPatient())
        PatientChanged = true;

    // A kind with no recorded model passes an empty name.
    const std::string& upperMember = MainModelFiles[Upper];
    const std::string& lowerMember = MainModelFiles[Lower];
    const std::string upperName = platform::FileNameOf(upperMember);
    const std::string lowerName = platform::FileNameOf(lowerMember);
    // Pruning, the exchange and the turn are one step on disk.
    const bool swapped = RunUnlessGone(
        [&] {
            SwapSeriesModels(PatientDirectory, upperMember.empty() ? std::string() : upperName,
                             lowerMember.empty() ? std::string() : lowerName, Rotate180->isChecked());
        },
        [this] { return SelectedPatientGone(); });
    if (!swapped)
        return;

    // The log line names the series by its row text, with "  With Rotate" added when the box is
    // checked.
    std::string line = "Swap Upper/Lower Models - ID : " + id + " Series : " +
                       platform::FromQString(ListBox1->item(ListBox1->currentRow())->text());
    if (Rotate180->isChecked())
        line += "  With Rotate";
    Memo1->appendPlainText(platform::ToQString(line));
    // Redraws from disk, so the swapped and turned models are shown.
    ShowSelectedSeries();
}

void TTools::MoveToClick()
{
    const SeriesInfo* series = SelectedSeries();
    if (SelectedId().empty() || PatientDirectory.empty() || !series || SelectedPatientGone())
        return;
    // A copy, since SelectedPatientGone refills the lists and frees the row the pointer points
    // into.
    const SeriesInfo selected = *series;
    std::string destination;
    if (!ChooseMoveDestination(this, PatientDirectory, selected, DataPath, destination))
        return;
    // Either patient may have gone while the dialog was up, or goes now.
    const auto gone = [&] { return SelectedPatientGone() || DestinationGone(destination, selected); };
    if (gone())
        return;
    if (SelectedIsOpenPatient())
        PatientChanged = true;
    // The destination being the open patient marks it changed too.
    if (SamePatientId(TPatientINI(destination).ID, PatientID))
        PatientChanged = true;
    bool moved = false;
    bool destinationWent = false; // the move found its folder missing (renamed, and perhaps back by now)
    const auto move = [&] {
        try {
            moved = MoveSeries(destination, selected, PatientDirectory, selected.Date);
        } catch (const vcl::EOSError& e) {
            // Only ENOENT whose message quotes the destination path counts as the destination
            // missing; other errors leave it false.
            destinationWent = e.ErrorCode() == ENOENT && e.Message().find("\"" + destination + "\"") != std::string::npos;
            throw;
        }
    };
    // After a failure the move counts as gone when either patient is gone, or when the destination
    // was missing during the move even though it is back now.
    if (!RunUnlessGone(move, [&] { return gone() || (destinationWent && DestinationGone(destination, selected, true)); }))
        return;
    // Another program may have saved a series of that day there since the
    // dialog looked: then nothing moves, and the person is told.
    if (!moved)
        ShowMessageBox(this, SameDateInDestinationText, MessageBoxIcon::Error, MessageBoxButtons::OK,
                       MessageBoxDefaultButton::First);
    // Reloads the source patient's series, which stays selected.
    SelectPatientAt(ListBox2->currentRow());
}

void TTools::ChangeSeriesDateClick()
{
    const SeriesInfo* series = SelectedSeries();
    if (SelectedId().empty() || PatientDirectory.empty() || !series || SelectedPatientGone())
        return;
    const platform::TDateTime oldDate = series->Date;
    SeriesInfo changed;
    {
        // The dialog is closed and freed before any file is touched.
        auto dialog = std::make_unique<TChangeSeries>(this, PatientDirectory, oldDate, TChangeSeries::RenameSeriesMode);
        if (dialog->ShowModal() != QDialog::Accepted)
            return;
        changed = dialog->GetSeriesInfo();
    }
    const auto gone = [this] { return SelectedPatientGone(); };
    if (gone())
        return;
    if (SelectedIsOpenPatient())
        PatientChanged = true;
    bool moved = false;
    // A move inside the same folder from oldDate to the chosen date; false when that date is
    // taken.
    if (!RunUnlessGone([&] { moved = MoveSeries(PatientDirectory, changed, PatientDirectory, oldDate); }, gone))
        return;
    if (!moved)
        ShowMessageBox(this, TakenSeriesDateText, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    SelectPatientAt(ListBox2->currentRow());
}

void TTools::ExportButtonClick()
{
    // Exports only a chosen patient whose folder is still there.
    if (!PatientDirectory.empty() && !SelectedPatientGone())
        RunPatientExport(PatientDirectory);
}

void TTools::RunImport(const std::set<std::string>& files)
{
    // Held for the whole ImportFiles call.
    const ArchivesGoToTheirPatientFolders rule(DataPath);
    // The callbacks are static members and get this back as their void* argument.
    ImportFiles(files, true, &TTools::FindArchivePatientDirectory, &TTools::GetArchiveTargetDirectory,
                &TTools::RefreshAfterImport, this);
}

void TTools::ImportButtonClick()
{
    // Said before the file dialog, not after files were chosen.
    if (SelectedPatientGone())
        return;
    RunImport({});
}

void TTools::ImportPendingFiles()
{
    const std::set<std::string> files = Drops->TakePending();
    // The pending files are taken even when the window is disabled or refuses them, so such a drop
    // is not tried again.
    if (isEnabled() && CanImportFiles(files, true, false))
        RunImport(files);
}

std::string TTools::FindArchivePatientDirectory(void* window, std::string source)
{
    // The user data must be the TTools given to ImportFiles.
    auto* tools = static_cast<TTools*>(window);
    return FindArchivePatientFolder(tools->DataPath, tools->PatientDirectory, source);
}

std::string TTools::GetArchiveTargetDirectory(void* window, std::string source)
{
    auto* tools = static_cast<TTools*>(window);
    // Models go into the selected patient's folder, which may have gone.
    if (source.empty() && tools->SelectedPatientGone())
        return std::string();
    return MakeArchiveTargetFolder(tools->DataPath, tools->PatientDirectory, source);
}

void TTools::RefreshAfterImport(void* window)
{
    auto* tools = static_cast<TTools*>(window);
    // After each import the list is refilled and the open patient marked changed, whichever
    // patient received the files.
    tools->RefillPatientList();
    tools->PatientChanged = true;
}

/*
 * The main 3D viewer window. It has a command toolbar on top, a left panel of camera, half-cut,
 * model, layout and grid buttons, and a grey client area where the patient's views are arranged. A
 * session is a TPatData over a patient directory: OpenPatientSession opens it from a
 * PatientDirectoryHandle, and LoadPatient replaces it on every reload. The panel buttons act on
 * the session through SessionActions and MainButtonModel, and SyncButtons copies the model's state
 * back onto the buttons after every click. Dropped files are imported into the open session,
 * activation drains the registry Reload request, and closing writes archive changes back first.
 */
#include "Main.h"

// Our headers first: the X11 headers behind VTK's render windows define "None".
#include "AnalysisSettingsFile.h"
#include "Aboutdialog.h"
#include "ArchivePatientQuestion.h"
#include "ArchiveWriteBack.h"
#include "CommandChannel.h"
#include "MainWindowCaption.h"
#include "Newpatientactiondialog.h"
#include "Options.h"
#include "PatientDirectoryHandle.h"
#include "Seriesopendialog.h"
#include "Tools1.h"
#include "common/PreviewScene.h"
#include "common/vtkMTimeCachingPipeline.h"
#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "general/DroppedFiles.h"
#include "general/Exceptions.h"
#include "general/GenericDropTarget.h"
#include "general/HandlerFrame.h"
#include "general/ProgressCallback.h"
#include "general/ProgressForm.h"
#include "general/SharedUtility.h"
#include "general/ZELForm.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/ImportReport.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/Patini.h"
#include "platform/MulDiv.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "session3d/Child3D1.h"
#include "session3d/PatData.h"
#include "session3d/SeriesData.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <vtkLODActor.h>
#include <vtkRenderWindowCollection.h>

// The live main window. The constructor sets it, and the destructor clears it only if it still
// points here.
TAPPCalyxa3D* APPCalyxa3D = nullptr;

// What the buttons act on: the window's current session.
class TAPPCalyxa3D::SessionActions : public MainViewActions {
public:
    // The adapter MainButtonModel calls. Every member except HasSession dereferences PatData, so
    // HasSession must be true before any of them is called.
    explicit SessionActions(TAPPCalyxa3D* window) : window_(window) {}
    bool HasSession() const override { return window_->PatData != nullptr; }
    void SetHalfCut(bool remove, int side) override { window_->PatData->SetHalfCut(remove, side); }
    void ShowHalfTool(bool on) override { window_->PatData->ShowHalfTool(on); }
    void ShowGrid(int grid, bool on) override { window_->PatData->ShowGrid(grid, on); }
    void ReapplyBackgroundColor() override { window_->PatData->ReapplyBackgroundColor(); }
    bool HasView(int viewType) const override { return window_->PatData->View(viewType) != nullptr; }
    // Coordinates are truncated to int, so a position of 2.9 is passed as 2.
    void ApplyCameraView(int viewType, const double position[3], const double viewUp[3], bool keep) override
    {
        window_->PatData->View(viewType)->ApplyCameraView(
            static_cast<int>(position[0]), static_cast<int>(position[1]), static_cast<int>(position[2]),
            static_cast<int>(viewUp[0]), static_cast<int>(viewUp[1]), static_cast<int>(viewUp[2]), keep);
    }
    void SetViewLayout(int layout) override { window_->PatData->SetViewLayout(static_cast<ViewLayout>(layout)); }
    // Both slots are updated first. The clipping ranges and background are then reset inside the
    // MTime-caching scope built over the session's render windows. The local pointer is released
    // as soon as that scope exists.
    void SetModelVisibility(bool upperVisible, bool lowerVisible) override
    {
        TPatData* session = window_->PatData;
        session->SetModelVisibility(UpperSlot, upperVisible);
        session->SetModelVisibility(LowerSlot, lowerVisible);
        vtkSmartPointer<vtkRenderWindowCollection> windows = session->CollectRenderWindows();
        vtkEnableMTimeCaching caching(windows);
        windows = nullptr;
        session->ResetClippingRanges();
        session->ReapplyBackgroundColor();
    }

private:
    TAPPCalyxa3D* window_;
};

namespace {

// A size of the window's design (96 pixels per inch) on the screen: the
// window's font already shows at the screen's resolution.
int OnScreen(const QWidget* window, int designPixels)
{
    // For example, 30 design pixels on a 144 ppi screen give MulDiv(30,144,96)=45.
    return platform::MulDiv(designPixels, TZELForm::ScreenPixelsPerInch(window), TZELForm::DesignPixelsPerInch);
}

// Expanding width lets two buttons share a grid row equally. The height is at least 30 design
// pixels.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(OnScreen(parent, 30));
    return button;
}

QFrame* MakeSeparator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The record the reload task works on.
struct ReloadRequest {
    // Filled by ReloadPatient and read by ReloadTask.
    TAPPCalyxa3D* window;
    std::string directory;
    platform::TDateTime date;
    // Left empty by a load that succeeded, and ReloadPatient tests exactly that.
    std::string error;
};

// An operating-system exception ends the program through ShowFatalErrorAndExit. Any other
// std::exception is kept as text, so ReloadPatient can report it after the progress window has
// gone.
void ReloadTask(zelutil::ProgressCallback* progress, void* userData)
{
    auto* request = static_cast<ReloadRequest*>(userData);
    try {
        zelutil::RunInInnerHandler(
            [&] { request->window->LoadPatient(request->directory, request->date, progress); });
    } catch (const zelutil::OperatingSystemException& e) {
        zelutil::ShowFatalErrorAndExit(e.what());
    } catch (const std::exception& e) {
        request->error = e.what();
    }
}

} // namespace

TAPPCalyxa3D::TAPPCalyxa3D(QWidget* owner)
    : QMainWindow(owner), DropFolderPath(DropFolder.GetPath())
{
    setObjectName("APPCalyxa3D");
    setWindowTitle(QString::fromStdString(GetProductDisplayName()));
    // Closing only hides the window; whoever created it owns its lifetime.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Actions must exist before ButtonState, which is built on it. Both must exist before
    // BuildControls, whose last step, SyncButtons, reads ButtonState.
    Actions = std::make_unique<SessionActions>(this);
    ButtonState = std::make_unique<MainButtonModel>(*Actions);
    BuildControls();

    InstallDropTarget();

    APPCalyxa3D = this;
    SessionMainWindow = this;
}

TAPPCalyxa3D::~TAPPCalyxa3D()
{
    // A global is cleared only while it still names this window, so a registration made by another
    // window is left alone.
    if (SessionMainWindow == this)
        SessionMainWindow = nullptr;
    if (APPCalyxa3D == this)
        APPCalyxa3D = nullptr;
    // The session goes before the folder it reads from.
    delete PatData;
    PatData = nullptr;
}

void TAPPCalyxa3D::BuildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName("Central");
    setCentralWidget(central);

    Panel2 = new QWidget(central);
    Panel2->setObjectName("Panel2");
    MainToolbarScrollbox = new QScrollArea(Panel2);
    MainToolbarScrollbox->setObjectName("MainToolbarScrollbox");
    MainToolbarScrollbox->setFrameShape(QFrame::NoFrame);
    MainToolbarScrollbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MainToolbarScrollbox->setWidgetResizable(true);
    MainToolbar = new QWidget;
    MainToolbar->setObjectName("MainToolbar");
    auto* toolbarLayout = new QHBoxLayout(MainToolbar);
    // Two design pixels, used for the toolbar's margins and spacing and for the panel margins
    // below.
    const int toolbarMargin = OnScreen(this, 2);
    toolbarLayout->setContentsMargins(toolbarMargin, toolbarMargin, toolbarMargin, toolbarMargin);
    toolbarLayout->setSpacing(toolbarMargin);
    BtnNewPat = AddToolbarButton("BtnNewPat", "New Patient", &TAPPCalyxa3D::NewPatient1Click);
    BtnLoadPat = AddToolbarButton("BtnLoadPat", "Open Patient", &TAPPCalyxa3D::BtnLoadPatClick);
    BtnSeries = AddToolbarButton("BtnSeries", "Series", &TAPPCalyxa3D::BtnSeriesClick);
    ToolButton5 = AddToolbarButton("ToolButton5", "Tools", &TAPPCalyxa3D::ToolButton5Click);
    BtnConfig = AddToolbarButton("BtnConfig", "Configure", &TAPPCalyxa3D::StepValue1Click);
    PrintPopupMenuBtn = AddToolbarButton("PrintPopupMenuBtn", "Print", &TAPPCalyxa3D::PrintPopupMenuBtnClick);
    PrintPopupMenuBtn->setToolTip("Print menu");
    BtnAbout = AddToolbarButton("BtnAbout", "About", &TAPPCalyxa3D::BtnAboutClick);
    toolbarLayout->addWidget(BtnNewPat);
    toolbarLayout->addWidget(BtnLoadPat);
    toolbarLayout->addWidget(MakeSeparator(MainToolbar, "Separater3"));
    toolbarLayout->addWidget(BtnSeries);
    toolbarLayout->addWidget(MakeSeparator(MainToolbar, "Separater4"));
    toolbarLayout->addWidget(ToolButton5);
    toolbarLayout->addWidget(MakeSeparator(MainToolbar, "Separater5"));
    toolbarLayout->addWidget(BtnConfig);
    toolbarLayout->addWidget(MakeSeparator(MainToolbar, "Separater6"));
    toolbarLayout->addWidget(PrintPopupMenuBtn);
    toolbarLayout->addWidget(MakeSeparator(MainToolbar, "Separater7"));
    toolbarLayout->addWidget(BtnAbout);
    toolbarLayout->addStretch();
    MainToolbarScrollbox->setWidget(MainToolbar);
    // The strip is as high as a button, plus both margins and two design pixels. Vertical
    // scrolling is off, so a narrow window can only scroll the toolbar sideways.
    MainToolbarScrollbox->setFixedHeight(BtnAbout->height() + 2 * toolbarMargin + OnScreen(this, 2));
    auto* topLayout = new QVBoxLayout(Panel2);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(MainToolbarScrollbox);

    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    ScrollBox1 = new QScrollArea(Panel1);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    tbEdit = new QWidget;
    tbEdit->setObjectName("tbEdit");

    GroupBox4 = new QGroupBox(" 3D Camera ", tbEdit);
    GroupBox4->setObjectName("GroupBox4");
    auto* cameraLayout = new QGridLayout(GroupBox4);
    cameraLayout->setSpacing(OnScreen(this, 2));
    static const char* const cameraCaptions[CameraPresetCount] = {"Front", "Right", "Left", "Rear", "Top", "Bottom"};
    // Captions and CameraPresets are looked up by preset, while the position in cameraOrder picks
    // the grid cell at row i/2, column i%2. So RightCamera sits at row 0, column 0, and
    // FrontCamera at row 0, column 1.
    static const int cameraOrder[CameraPresetCount] = {RightCamera, FrontCamera, LeftCamera, RearCamera, TopCamera, BottomCamera};
    for (int i = 0; i < CameraPresetCount; ++i) {
        const int preset = cameraOrder[i];
        QToolButton* b = MakeSpeedButton(GroupBox4, CameraPresets[preset].Button, cameraCaptions[preset],
                                         CameraPresets[preset].Hint);
        CameraButtons[preset] = b;
        cameraLayout->addWidget(b, i / 2, i % 2);
        // Each lambda captures its own preset by value, so every button keeps its own preset.
        ConnectAction(b, [this, preset] { CameraClick(preset); });
    }
    BtnLeftHalf = MakeSpeedButton(GroupBox4, "BtnLeftHalf", "Half", "3D Half");
    BtnShowHalfTool = MakeSpeedButton(GroupBox4, "BtnShowHalfTool", "Half Set", "3D Half Set");
    BtnUpper = MakeSpeedButton(GroupBox4, "BtnUpper", "Upper", "Upper Model");
    BtnLower = MakeSpeedButton(GroupBox4, "BtnLower", "Lower", "Lower Model");
    cameraLayout->addWidget(BtnLeftHalf, 3, 0);
    cameraLayout->addWidget(BtnShowHalfTool, 3, 1);
    cameraLayout->addWidget(BtnUpper, 4, 0);
    cameraLayout->addWidget(BtnLower, 4, 1);
    // Their checked state is set by SyncButtons from ButtonState after each click, not by the
    // click itself.
    for (QToolButton* b : {BtnLeftHalf, BtnShowHalfTool, BtnUpper, BtnLower})
        b->setCheckable(true);
    ConnectAction(BtnLeftHalf, [this] { BtnLeftHalfClick(); });
    ConnectAction(BtnShowHalfTool, [this] { BtnShowHalfToolClick(); });
    ConnectAction(BtnUpper, [this] { BtnUpperLowerClick(true); });
    ConnectAction(BtnLower, [this] { BtnUpperLowerClick(false); });

    GroupBox3 = new QGroupBox("View", tbEdit);
    GroupBox3->setObjectName("GroupBox3");
    auto* viewLayout = new QGridLayout(GroupBox3);
    viewLayout->setSpacing(OnScreen(this, 2));
    static const char* const layoutCaptions[LayoutButtonCount] = {"5 Views A", "5 Views B", "Align", "Align 2"};
    for (int i = 0; i < LayoutButtonCount; ++i) {
        QToolButton* b = MakeSpeedButton(GroupBox3, LayoutButtons[i].Button, layoutCaptions[i], LayoutButtons[i].Hint);
        LayoutButtonWidgets[i] = b;
        viewLayout->addWidget(b, i / 2, i % 2);
        // Each lambda captures its index i by value, and LayoutClick receives that index.
        ConnectAction(b, [this, i] { LayoutClick(i); });
    }
    BtnToggleBlackGrid = MakeSpeedButton(GroupBox3, GridButtonNames[0], "Black Grid", GridShowHints[0]);
    BtnToggleWhiteGrid = MakeSpeedButton(GroupBox3, GridButtonNames[1], "White Grid", GridShowHints[1]);
    BtnDivineGrid = MakeSpeedButton(GroupBox3, GridButtonNames[2], "Facial Grid", GridShowHints[2]);
    BtnVLDMG = MakeSpeedButton(GroupBox3, "BtnVLDMG", "Gauge", "VLD Measuring Gauge");
    viewLayout->addWidget(BtnToggleBlackGrid, 2, 0);
    viewLayout->addWidget(BtnToggleWhiteGrid, 2, 1);
    viewLayout->addWidget(BtnVLDMG, 3, 0);
    viewLayout->addWidget(BtnDivineGrid, 3, 1);
    // The facial-grid button is built, wired and synced like the others, but stays hidden.
    BtnDivineGrid->hide();
    // tag is the button's position in this list and matches the grids array in SyncButtons: 0 is
    // black, 1 is white, 2 is facial.
    int tag = 0;
    for (QToolButton* b : {BtnToggleBlackGrid, BtnToggleWhiteGrid, BtnDivineGrid}) {
        b->setCheckable(true);
        ConnectAction(b, [this, tag] { GridClick(tag); });
        ++tag;
    }
    // The gauge only shows its own down state.
    BtnVLDMG->setCheckable(true);

    auto* editLayout = new QVBoxLayout(tbEdit);
    editLayout->setContentsMargins(toolbarMargin, toolbarMargin, toolbarMargin, toolbarMargin);
    editLayout->addWidget(GroupBox4);
    editLayout->addWidget(GroupBox3);
    editLayout->addStretch();
    ScrollBox1->setWidget(tbEdit);
    // As wide as the buttons need, with room for the vertical scroll bar of a
    // low window: the panel never scrolls sideways.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel width is the larger of 190 design pixels and the content's minimum width plus the
    // frames and a vertical scroll bar. For example, at 96 ppi, content 170 wide with no frame and
    // a 17-pixel bar gives max(190,187)=190.
    Panel1->setFixedWidth(std::max(OnScreen(this, 190), tbEdit->minimumSizeHint().width() + 2 * ScrollBox1->frameWidth() +
                                            ScrollBox1->verticalScrollBar()->sizeHint().width()));
    auto* leftLayout = new QVBoxLayout(Panel1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(ScrollBox1);

    ClientArea = new QWidget(central);
    ClientArea->setObjectName("ClientArea");
    ClientArea->setAutoFillBackground(true);
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    ClientArea->setPalette(palette);
    // Resize events on the client area reach eventFilter, which rearranges the views.
    ClientArea->installEventFilter(this);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Panel1);
    body->addWidget(ClientArea, 1);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addLayout(body, 1);
    // Run once at build time so the checkable buttons match the model before any session exists.
    SyncButtons();
}

QToolButton* TAPPCalyxa3D::AddToolbarButton(const char* name, const char* caption, void (TAPPCalyxa3D::*handler)())
{
    auto* button = new QToolButton(MainToolbar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The designed size on the screen, wider where the caption needs it.
    button->setFixedSize(std::max(OnScreen(this, 85), button->sizeHint().width()), OnScreen(this, 71));
    ConnectAction(button, [this, handler] { (this->*handler)(); });
    return button;
}

void TAPPCalyxa3D::ConnectAction(QToolButton* button, std::function<void()> action)
{
    // SyncButtons runs after RunAction returns, whatever it returns, so the buttons follow the
    // model after every click.
    connect(button, &QToolButton::clicked, this, [this, action] {
        zelutil::RunAction(this, action);
        SyncButtons();
    });
}

void TAPPCalyxa3D::InstallDropTarget()
{
    DropTarget = std::make_unique<GenericDropTarget>(this);
    DropTarget->OnDragOver = [this](GenericDropTarget*, int, const QMimeData* data, std::uint32_t, QPoint,
                                    std::uint32_t, std::uint32_t& effect, std::string& message, std::string&) {
        // A drag is accepted only for importable files, and then either while the new-patient
        // dialog is up, or while the window is enabled, no modal widget is active and an open
        // session has a directory. Only an accepted drag gets the copy effect and the import
        // message.
        const bool windowFree = isEnabled() && !QApplication::activeModalWidget();
        const bool accept = CanImportFiles(GetDroppedFileNames(data), true, true) &&
                            (NewPatientDialog || (windowFree && PatData && !SessionDirectory().empty()));
        effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (accept)
            message = ImportModelsDropMessage;
    };
    DropTarget->OnDrop = [this](GenericDropTarget*, const QMimeData* data, std::uint32_t, QPoint, std::uint32_t,
                                std::uint32_t& effect) {
        const std::set<std::string> files = GetDroppedFiles(data, DropFolderPath);
        effect = DROPEFFECT_COPY;
        // While the new-patient dialog runs, the drop is handed to it. Its flags are set and it is
        // accepted, and OfferNewPatientAction imports the files once the dialog has closed.
        if (NewPatientDialog) {
            NewPatientDialog->DroppedFiles = files;
            NewPatientDialog->ImportRequested = true;
            NewPatientDialog->accept();
            return;
        }
        // This replaces any files still waiting rather than adding to them.
        PendingDrops = files;
        // The import opens dialogs: only after the drop has returned.
        QTimer::singleShot(0, this, [this] { zelutil::RunAction(this, [this] { ImportPendingDrops(); }); });
    };
}

QWidget* TAPPCalyxa3D::ViewArea() const
{
    return ClientArea;
}

// Writes only checked states and hints. setChecked emits toggled, not clicked, so this never
// re-enters the click handlers connected through ConnectAction.
void TAPPCalyxa3D::SyncButtons()
{
    const MainButtonModel& state = *ButtonState;
    BtnLeftHalf->setChecked(state.LeftHalfRaised());
    BtnShowHalfTool->setChecked(state.HalfToolRaised());
    BtnUpper->setChecked(state.UpperRaised());
    BtnLower->setChecked(state.LowerRaised());
    QToolButton* grids[GridButtonCount] = {BtnToggleBlackGrid, BtnToggleWhiteGrid, BtnDivineGrid};
    for (int i = 0; i < GridButtonCount; ++i) {
        grids[i]->setChecked(state.GridDown(i));
        grids[i]->setToolTip(QString::fromStdString(state.GridHint(i)));
    }
}

std::string TAPPCalyxa3D::SessionDirectory() const
{
    return PatData ? PatData->PatientDirectory() : std::string();
}

platform::TDateTime TAPPCalyxa3D::ReloadSeriesDate() const
{
    // No session, or a shown date of 0, gives 1, the same value OpenPatientSession and
    // ReloadAfterImport load with. Any other shown date is kept.
    const platform::TDateTime shown = PatData ? PatData->SeriesDate() : 0;
    return shown != 0 ? shown : 1;
}

// Takes ownership of the handle and loads its directory. openedWithDX decides whether the New and
// Open buttons are visible, and a temporary folder hides Tools.
void TAPPCalyxa3D::OpenPatientSession(std::unique_ptr<CX3D::PatientDirectoryHandle> handle,
                                      zelutil::ProgressCallback* progress)
{
    PatientDirectory = std::move(handle);
    // The old lock is released first, so it goes even when the new folder is temporary and gets no
    // lock of its own.
    FolderInUse.reset();
    if (!PatientDirectory->temporary)
        FolderInUse = PatientFolderLock::HoldOpen(PatientDirectory->DirectoryWithBackslash());
    BtnNewPat->setVisible(PatientDirectory->openedWithDX);
    BtnLoadPat->setVisible(PatientDirectory->openedWithDX);
    // The separator that follows the two patient buttons is shown or hidden with them.
    MainToolbar->findChild<QFrame*>("Separater3")->setVisible(PatientDirectory->openedWithDX);
    ToolButton5->setVisible(!PatientDirectory->temporary);
    LoadPatient(PatientDirectory->DirectoryWithBackslash(), 1, progress);
    // Only what the person changes from here on is written back.
    PatientDirectory->SetOpenedState();
}

// The steps run in order. The old session is freed, the folder is settled and the settings file is
// prepared, and only then is the new TPatData built. Progress is reported at 0.1, 0.2 to 0.4 for
// the series, 0.6, 0.65 and 1.0. Load errors do not throw; they are collected and shown
// afterwards.
void TAPPCalyxa3D::LoadPatient(const std::string& patientDirectory, platform::TDateTime seriesDate,
                               zelutil::ProgressCallback* progress)
{
    delete PatData;
    PatData = nullptr;

    // Every load and reload sees the patient whole: a change a killed
    // program left is finished or undone first.
    SettlePatientFolder(patientDirectory);
    PrepareAnalysisSettings(patientDirectory, GetApplicationDirectory());
    PatData = new TPatData(this, patientDirectory, seriesDate);
    progress->Report(0.1, false);
    ApplyViewSettings();

    TPatientINI& patient = *PatData->PatientIni();
    ApplyExamineePracticeName(patient);
    const std::string caption = BuildMainWindowCaption(patient, PatData->PatientDirectory(), PatData->SeriesDate());
    setWindowTitle(QString::fromStdString(caption));
    SetApplicationTitle(caption);

    progress->Report(0.2, false);
    {
        // The ranged callback maps the series loader's 0 to 1 onto 0.2 to 0.4. Its scope ends
        // before the next report at 0.6.
        zelutil::RangedProgressCallback series(progress, 0.2, 0.4, false);
        PatData->LoadCurrentSeries(&series);
    }
    FormResize();
    UpdateModelVisibility();
    progress->Report(0.6, false);

    // The previous half-cut and grid choices are reapplied to the new session before the buttons
    // are synced.
    ButtonState->CarryOverHalfCut();
    ButtonState->ReapplyGrid();
    SyncButtons();
    progress->Report(0.65, false);

    EnableForSeries(PatData->HasOnlyFaceScans());
    progress->Report(1.0, false);

    const std::string errors = PatData->LoadErrors();
    if (!errors.empty()) {
        // Once the progress window has gone.
        QTimer::singleShot(0, this, [errors] {
            ShowMessageBoxForActiveForm(errors, MessageBoxIcon::Error, MessageBoxButtons::OK,
                                        MessageBoxDefaultButton::First);
        });
    }
}

// A series of face scans only disables the layouts, the black and white grids and the model
// toggles. The camera, half-cut and gauge buttons stay enabled.
void TAPPCalyxa3D::EnableForSeries(bool onlyFaceScans)
{
    for (QToolButton* b : LayoutButtonWidgets)
        b->setEnabled(!onlyFaceScans);
    for (QToolButton* b : {BtnToggleBlackGrid, BtnToggleWhiteGrid, BtnUpper, BtnLower})
        b->setEnabled(!onlyFaceScans);
}

// Returns false when the load failed. In that case no session is left, the title is reset, and for
// a temporary folder the message also says where the changes are.
bool TAPPCalyxa3D::ReloadPatient(const std::string& patientDirectory, platform::TDateTime seriesDate)
{
    ReloadRequest request{this, patientDirectory, seriesDate, {}};
    RunWithProgressForm(ReloadTask, &request, "Loading patient...", false);
    if (request.error.empty())
        return true;

    // Nothing half-loaded stays on show.
    delete PatData;
    PatData = nullptr;
    setWindowTitle(QString::fromStdString(GetProductDisplayName()));
    SetApplicationTitle("");
    std::string text = "The patient could not be loaded.  " + request.error;
    if (PatientDirectory && PatientDirectory->temporary)
        text += "\n\nThe patient's files, with your changes, are in the folder \"" +
                PatientDirectory->DirectoryWithBackslash() + "\"; they are written back into the patient archive "
                "when the program closes.";
    ShowMessageBox(this, text, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return false;
}

// The model material is applied only when the machine-wide product key opens and a session exists.
// The other settings are read from PatData's own fields and pushed back through its setters, and
// then every view renders. Brightness is a fraction passed in hundredths: 0.75 becomes 75.
void TAPPCalyxa3D::ApplyViewSettings()
{
    platform::Registry machine(platform::RegistryHive::LocalMachine);
    if (machine.OpenKey(ProductSettingsKey, true) && PatData)
        ApplyModelMaterial();
    if (!PatData)
        return;
    PatData->SetDesiredUpdateRate(PatData->DesiredUpdateRate);
    PatData->SetLightBrightness(static_cast<int>(PatData->LightBrightness * 100));
    PatData->SetLightSource(PatData->LightSource);
    PatData->SetBackgroundColor(PatData->BackgroundColor);
    PatData->SetStereoRendering(PatData->Stereo);
    PatData->SetEyeAngle(PatData->EyeAngle);
    PatData->RenderAllViews();
}

void TAPPCalyxa3D::ApplyModelMaterial()
{
    // The grey level is copied even when there is no current series. Only with a series are the
    // upper, lower and every extra actor given the material.
    ModelGreyLevel = PatData->ModelGreyLevel;
    TSeriesData* series = PatData->CurrentSeries();
    if (!series)
        return;
    SetActorMaterial(series->ModelActors[UpperSlot]);
    SetActorMaterial(series->ModelActors[LowerSlot]);
    for (const auto& extra : series->ExtraActors)
        SetActorMaterial(extra);
}

void TAPPCalyxa3D::UpdateModelVisibility()
{
    vtkDeferGarbageCollection deferral(true);
    ButtonState->UpdateModelVisibility();
}

void TAPPCalyxa3D::FormResize()
{
    if (!PatData)
        return;
    // The rectangle is in ClientArea's own coordinates and starts at 0,0.
    ViewAreaRect = QRect(0, 0, ClientArea->width(), ClientArea->height());
    PatData->ArrangeViews();
}

bool TAPPCalyxa3D::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ClientArea && event->type() == QEvent::Resize)
        zelutil::RunAction(this, [this] { FormResize(); });
    return QMainWindow::eventFilter(watched, event);
}

void TAPPCalyxa3D::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only an activation that leaves the window active and visible counts. showEvent covers the
    // first show.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        Activated();
}

void TAPPCalyxa3D::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Activated();
}

void TAPPCalyxa3D::Activated()
{
    // Set here and consumed by ProcessReloadCommand, so several activations before the queued
    // check runs lead to one registry read.
    ActivatedSinceIdle = true;
    // Each activation is a user action of its own; the reload check waits
    // until the queued events of the activation have run.
    QTimer::singleShot(0, this, [this] { zelutil::RunAction(this, [this] { OnMainWindowActivated(); }); });
    QTimer::singleShot(0, this, [this] { zelutil::RunAction(this, [this] { ProcessReloadCommand(); }); });
}

void TAPPCalyxa3D::OnMainWindowActivated()
{
    // Messages and the folder check run on every activation. The new-patient offer and focusing
    // the 3D view happen only on the first.
    ShowSystemMessages(this);
    PatientFolderGone();
    if (!FirstActivation)
        return;
    FirstActivation = false;
    OfferNewPatientAction();
    if (PatData) {
        if (TChild3D1* view = PatData->View(View3D))
            view->setFocus();
    }
}

void TAPPCalyxa3D::ProcessReloadCommand()
{
    if (!ActivatedSinceIdle)
        return;
    ActivatedSinceIdle = false;
    // A folder that has gone ends the check before the registry is read, so a waiting Reload stays
    // in the key.
    if (PatientFolderGone())
        return;
    // TakeReloadCommand returns true only when a session is open, so PatData is non-null here.
    if (TakeReloadCommand(PatData != nullptr))
        ReloadPatient(PatData->PatientDirectory(), ReloadSeriesDate());
}

void TAPPCalyxa3D::OfferNewPatientAction()
{
    // Offered only for an open session whose series date is 0 and whose folder is not temporary.
    if (!PatData || PatData->SeriesDate() != 0 || !PatientDirectory || PatientDirectory->temporary)
        return;
    bool import = false;
    std::set<std::string> files;
    {
        auto dialog = std::make_unique<TNewPatientActionDialog>(this, DropFolderPath);
        // NewPatientDialog is visible to the drop handlers only while the dialog runs. Release is
        // declared after the dialog, so it is destroyed first and clears the pointer before the
        // dialog goes, even if the dialog throws.
        NewPatientDialog = dialog.get();
        struct Release {
            TNewPatientActionDialog*& held;
            ~Release() { held = nullptr; }
        } release{NewPatientDialog};
        // Files dropped onto this window meanwhile are imported: it must not be
        // blocked for drags while the dialog runs.
        if (dialog->ShowModalTakingDrops() == QDialog::Accepted) {
            import = dialog->ImportRequested;
            files = dialog->DroppedFiles;
        }
    }
    // The session may have ended while the dialog ran, so its directory is checked again.
    if (import && !SessionDirectory().empty())
        ImportIntoSession(files);
}

void TAPPCalyxa3D::ImportPendingDrops()
{
    // Taken before the import, whose windows run their own event loops: an
    // import request that arrives meanwhile (a drop delivered twice) finds
    // nothing left waiting, and no file is read twice.
    std::set<std::string> files;
    // The swap leaves PendingDrops empty before any import window runs.
    files.swap(PendingDrops);
    // Everything is checked again here, because the window or session may have changed since the
    // drop.
    const bool ready = isEnabled() && PatData && !SessionDirectory().empty() && CanImportFiles(files, true, true);
    if (ready)
        ImportIntoSession(files);
}

void TAPPCalyxa3D::ImportIntoSession(const std::set<std::string>& files)
{
    if (PatientFolderGone())
        return;
    // Records the sources confirmed during this import run, so each other patient's archive is
    // asked about once.
    OtherPatientArchivesTaken.clear();
    // The three callbacks receive this window back as their void* argument.
    ImportFiles(files, true, &TAPPCalyxa3D::SessionPatientForArchive, &TAPPCalyxa3D::SessionPatientDirectory,
                &TAPPCalyxa3D::ReloadAfterImport, this);
}

std::string TAPPCalyxa3D::SessionPatientForArchive(void* window, std::string source)
{
    auto* self = static_cast<TAPPCalyxa3D*>(window);
    const std::string directory = self->SessionDirectory();
    // A missing source, a missing session or an already confirmed source passes without a
    // question. A No throws CanceledException, which stops the import.
    if (source.empty() || directory.empty() || self->OtherPatientArchivesTaken.count(source))
        return directory;
    if (!ConfirmArchiveForOpenPatient(FindActiveForm(), source, directory))
        throw zelutil::CanceledException();
    self->OtherPatientArchivesTaken.insert(source);
    return directory;
}

std::string TAPPCalyxa3D::SessionPatientDirectory(void* window, std::string)
{
    return static_cast<TAPPCalyxa3D*>(window)->SessionDirectory();
}

void TAPPCalyxa3D::ReloadAfterImport(void* window)
{
    auto* self = static_cast<TAPPCalyxa3D*>(window);
    const std::string directory = self->SessionDirectory();
    // Reloads with date 1, as the first open does.
    if (!directory.empty())
        self->ReloadPatient(directory, 1);
}

// A patient folder that went is said first, by this command as by any other;
// the patient information program is asked all the same, since the person
// wants another patient.
void TAPPCalyxa3D::NewPatient1Click()
{
    PatientFolderGone();
    // The window closes only when the program has the request.
    if (HandRequestToPatientInfo(this, PatientInfoCommand::New))
        close();
}

void TAPPCalyxa3D::BtnLoadPatClick()
{
    PatientFolderGone();
    if (HandRequestToPatientInfo(this, PatientInfoCommand::Open))
        close();
}

void TAPPCalyxa3D::PrintPopupMenuBtnClick()
{
    // This edition prints nothing; a patient that went is still said.
    PatientFolderGone();
}

void TAPPCalyxa3D::BtnSeriesClick()
{
    if (!PatData || PatientFolderGone())
        return;
    const std::string directory = PatData->PatientDirectory();
    platform::TDateTime date = 0;
    {
        // The dialog is destroyed before the reload. A cancelled choice leaves the session
        // untouched.
        auto dialog = std::make_unique<TSeriesOpenDialog>(this, directory);
        if (dialog->ShowModal() != QDialog::Accepted)
            return;
        date = dialog->GetSelectedSeries().Date;
    }
    ReloadPatient(directory, date);
}

void TAPPCalyxa3D::ToolButton5Click()
{
    if (!PatData || PatientFolderGone())
        return;
    bool changed = false;
    {
        auto tools = std::make_unique<TTools>(this, PatData->PatientIni()->ID, PatData->LightBrightness);
        // Tools can check for a gone folder itself while it is open.
        tools->OpenPatientGone = [this] { return PatientFolderGone(); };
        tools->ShowModal();
        // Read before Tools is destroyed, and only a change leads to a reload.
        changed = tools->IsPatientChanged();
    }
    // The folder may have gone while Tools was open: then the models are
    // closed (said once, here or by the command that met it) and nothing is
    // loaded or written.
    if (!PatData || PatientFolderGone())
        return;
    if (changed)
        ReloadPatient(PatData->PatientDirectory(), ReloadSeriesDate());
}

void TAPPCalyxa3D::StepValue1Click()
{
    auto dialog = std::make_unique<TOptionsDialog>(this);
    // Settings apply only on OK. ApplyViewSettings copes with having no session.
    if (dialog->ShowModal() == QDialog::Accepted)
        ApplyViewSettings();
}

void TAPPCalyxa3D::BtnAboutClick()
{
    bool closeRequested = false;
    {
        auto dialog = std::make_unique<TAboutDialog>(this);
        dialog->ShowModal();
        // The flag is read before the dialog is destroyed, and the window closes only after that.
        closeRequested = dialog->IsCloseRequested();
    }
    if (closeRequested)
        close();
}

void TAPPCalyxa3D::CameraClick(int preset)
{
    ButtonState->ClickCamera(preset);
}

void TAPPCalyxa3D::BtnLeftHalfClick()
{
    ButtonState->ClickLeftHalf();
}

void TAPPCalyxa3D::BtnShowHalfToolClick()
{
    ButtonState->ClickShowHalfTool();
}

void TAPPCalyxa3D::BtnUpperLowerClick(bool upper)
{
    // Garbage collection stays deferred while both models' visibility changes.
    vtkDeferGarbageCollection deferral(true);
    ButtonState->ClickModel(upper);
}

void TAPPCalyxa3D::LayoutClick(int button)
{
    ButtonState->ClickLayout(button);
}

void TAPPCalyxa3D::GridClick(int tag)
{
    ButtonState->ClickGrid(tag);
}

bool TAPPCalyxa3D::SaveArchiveChanges()
{
    // Without a handle (no session was opened) the window may close.
    return !PatientDirectory || SavePatientChangesAtClose(*PatientDirectory);
}

// The drop target is removed first and reinstalled only when the close is refused, so no drop is
// taken while the write-back dialogs run. A refused close keeps the session and its folder lock.
void TAPPCalyxa3D::closeEvent(QCloseEvent* event)
{
    // No drop is taken once closing has begun.
    DropTarget.reset();
    // A patient that went is said before the window goes, as at any command.
    zelutil::RunAction(this, [&] { PatientFolderGone(); });
    bool close = true;
    zelutil::RunAction(this, [&] { close = SaveArchiveChanges(); });
    if (!close) {
        InstallDropTarget();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

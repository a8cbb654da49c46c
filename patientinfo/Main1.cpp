#include "Main1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "ChangeCounter.h"
#include "CommandChannel.h"
#include "DatabaseSettingEdit.h"
#include "Faddress.h"
#include "Fbasicinfo.h"
#include "GuideLine.h"
#include "ParadoxHeader.h"
#include "PatientFields.h"
#include "PatientFolderMoves.h"
#include "SessionPrivateFolder.h"
#include "patientstore/PatientFolderJournal.h"
#include "PatientFolders.h"
#include "PatientListModel.h"
#include "general/CommonDialogs.h"
#include "general/Cx3dtavrimo.h"
#include "general/Exceptions.h"
#include "general/GlyphRescaling.h"
#include "general/HandlerFrame.h"
#include "general/SharedUtility.h"
#include "general/TestHooks.h"
#include "general/Threadcleanup.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/ExportTask.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/LocalWindow.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/WorkDirectories.h"

const char* const TAppCX::WindowClassName = "TAppCX";

namespace {

// The folder pickers of the Config page share one client GUID.
const platform::Guid ConfigFolderGuid = {0x6d1c3a52, 0x8e47, 0x4b0f, {0x9a, 0x21, 0x3c, 0x55, 0xd8, 0x0e, 0x71, 0x4b}};

// How many times a placeholder append that meets a clash is tried.
constexpr int AppendAttempts = 5;

const char* const GivePasswordMessage =
    "Please type the address with the password into the Database box on the Config page "
    "(postgresql://user:password@host/database) and save the settings.";

std::atomic<bool> g_closeRequested{false};

QString Q(const std::string& s) { return platform::ToQString(s); }
std::string S(const QString& s) { return platform::FromQString(s); }

void SetTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

const QColor Maroon(0x80, 0, 0);
const QColor Navy(0, 0, 0x80);

// A page change is written to the file that VLD_PAGE_LOG names (test runs).
void LogPage(const QString& page)
{
    const char* log = std::getenv("VLD_PAGE_LOG");
    if (!log || !*log)
        return;
    std::ofstream out(log, std::ios::app);
    out << page.toStdString() << "\n";
}

// Keeps the handler frame around a whole user action. An action begins with
// the settings as "CX.ini" holds them now; one that runs while another waits
// (a box open) takes them as the other began with them.
int g_actionDepth = 0;

template <class F>
void Action(TAppCX* window, F&& fn)
{
    if (g_actionDepth == 0)
        window->ReadSavedSettings();
    ++g_actionDepth;
    const std::unique_ptr<int, void (*)(int*)> depth(&g_actionDepth, [](int* d) { --*d; });
    zelutil::RunAction(window, [&] {
        try {
            zelutil::RunInInnerHandler([&] {
                try {
                    fn();
                } catch (const platform::EDatabasePasswordRefused& e) {
                    // Whatever the action, said with where the password came from and what to do.
                    window->SayPasswordRefused(e);
                }
            });
        } catch (const zelutil::CanceledException&) {
            // A cancelled import or export ends quietly; its errors were shown.
        }
    });
}

bool IsServerSetting(const std::string& text) { return platform::Database::IsServerLocation(text); }

// A tool bar shows or hides a button through its action: the button's own
// visibility is the tool bar's to set.
void SetToolButtonVisible(QToolBar* bar, QWidget* button, bool visible)
{
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == button)
            action->setVisible(visible);
}

} // namespace

void RequestPatientWindowClose() { g_closeRequested = true; }

TAppCX::TAppCX(QWidget* owner) : TZELForm(owner)
{
    // This program keeps the patient records: an ID change or delete that one
    // of its kind left cut off is finished or undone here alone.
    KeepPatientRecordsInThisProgram();
    setObjectName("AppCX");
    SetScaled(false);
    SetPixelsPerInch(DesignPixelsPerInch);
    SetClientWidth(900);
    SetClientHeight(600);
    SetBorderStyle(bsSizeable);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    BuildToolbar();
    outer->addWidget(MainToolbarScrollbox);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    PageControl1->setToolTip("Double-click to edit menu");
    outer->addWidget(PageControl1, 1);
    BuildInfoPage();
    BuildLookupPage();
    BuildConfigPage();
    TabImport = Named(new QWidget, "TabImport");
    {
        auto* l = new QHBoxLayout(TabImport);
        for (const char* text : {"Path", "All Check", "Go", "Break", "Reload"})
            l->addWidget(new QPushButton(text, TabImport)); // this edition's Import page does nothing
    }
    PageControl1->addTab(TabInfo, "Info");
    PageControl1->addTab(TabLookup, "Lookup");
    PageControl1->addTab(TabOptions, "Config");
    PageControl1->addTab(TabImport, "Import");
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        LogPage(PageControl1->tabText(index));
        if (!PageControl1->signalsBlocked() && !FLoadingRecord)
            Action(this, [this] { PageControl1Change(); });
    });

    // The constructor's own steps.
    FmBasicInfo1->hide();
    CheckDubPatBtn->hide();
    SetToolButtonVisible(MainToolbar, TBPhoto, false);
    setWindowTitle(Q(GetProductDisplayName() + " Patient Info"));
    AutoID->setChecked(true);

    // The private folder of this session, as the database engine kept one.
    FPrivateDirectory = std::make_unique<SessionPrivateFolder>();
    MainToolbar->setFixedHeight(MainToolbar->sizeHint().height() + 1);
    FCloseTimer = startTimer(200);
    Loaded();
}

TAppCX::~TAppCX()
{
    disconnect(qApp, nullptr, this, nullptr);
    FWindowServer.reset();
}

void TAppCX::BuildToolbar()
{
    MainToolbarScrollbox = Named(new QScrollArea(this), "MainToolbarScrollbox");
    MainToolbarScrollbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MainToolbarScrollbox->setFrameShape(QFrame::NoFrame);
    MainToolbar = Named(new QToolBar(MainToolbarScrollbox), "MainToolbar");
    MainToolbar->setOrientation(Qt::Vertical);
    MainToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly); // the image list is detached
    const auto button = [this](const char* name, const char* caption, const char* hint, void (TAppCX::*handler)()) {
        auto* b = Named(new QToolButton(MainToolbar), name);
        b->setText(caption);
        if (hint)
            b->setToolTip(hint);
        b->setFixedSize(62, 52);
        MainToolbar->addWidget(b);
        // A button without a handler does nothing when clicked.
        if (handler)
            connect(b, &QToolButton::clicked, this,
                    [this, handler] { Action(this, [this, handler] { (this->*handler)(); }); });
        return b;
    };
    TBNewPat = button("TBNewPat", "New", "Add a patient", &TAppCX::TBNewPatClick);
    TBOpenPat = button("TBOpenPat", "Patients", "Show patient list", &TAppCX::TBOpenPatClick);
    TB3DModeling = button("TB3DModeling", " 3D Models ", "Open 3D models for selected patient", &TAppCX::TB3DModelingClick);
    TBPhoto = button("TBPhoto", "Photos", "Show images for selected patient", nullptr);
    TBImport = button("TBImport", "Import", "Import 3D models", &TAppCX::TBImportClick);
    TBExport = button("TBExport", "Export", "Export 3d models", &TAppCX::TBExportClick);
    TBConfig = button("TBConfig", "Configure", nullptr, &TAppCX::TBConfigClick);
    MainToolbarScrollbox->setWidget(MainToolbar);
    MainToolbarScrollbox->setWidgetResizable(false);
    MainToolbarScrollbox->installEventFilter(this);
    MainToolbar->installEventFilter(this);
}

void TAppCX::BuildInfoPage()
{
    TabInfo = Named(new QWidget, "TabInfo");
    auto* page = new QVBoxLayout(TabInfo);
    Panel5 = Named(new QWidget(TabInfo), "Panel5");
    auto* grid = new QGridLayout(Panel5);
    const auto edit = [this](const char* name, const char* label, const char* column, int row, int col,
                             const QColor& color) {
        auto* l = new QLabel(label, Panel5);
        SetTextColor(l, color);
        auto* e = Named(new QLineEdit(Panel5), name);
        l->setBuddy(e);
        auto* grid = static_cast<QGridLayout*>(Panel5->layout());
        grid->addWidget(l, row * 2, col);
        grid->addWidget(e, row * 2 + 1, col);
        FDataControls.push_back({e, column});
        return e;
    };
    FirstName = edit("FirstName", "First Name", "FName", 0, 0, Maroon);
    MidName = edit("MidName", "Middle Name", "MName", 0, 1, Navy);
    LastName = edit("LastName", "Last Name", "LName", 0, 2, Maroon);
    PreferredName = edit("PreferredName", "Preferred Name", "PName", 1, 0, Navy);
    ID = edit("ID", "ID Number", "ID", 1, 1, Maroon);
    ModelNo = edit("ModelNo", "Model No.", "ModelNo", 1, 2, Navy);
    CheckDubPatBtn = Named(new QPushButton("Check Exists", Panel5), "CheckDubPatBtn");
    grid->addWidget(CheckDubPatBtn, 3, 3);
    page->addWidget(Panel5);

    FmBasicInfo1 = Named(new TFmBasicInfo(TabInfo), "FmBasicInfo1");
    page->addWidget(FmBasicInfo1, 1);
    page->addStretch(1);
    for (const DataControl& c : FmBasicInfo1->BasicInfoDataSource())
        FDataControls.push_back(c);
    for (const DataControl& c : FmBasicInfo1->FmAddress2->AddressDataSource())
        FDataControls.push_back(c);
    {
        QFont f = FmBasicInfo1->GroupBoxAttendingDoctor->font();
        f.setUnderline(true);
        FmBasicInfo1->GroupBoxAttendingDoctor->setFont(f);
        SetTextColor(FmBasicInfo1->GroupBoxAttendingDoctor, Navy);
    }

    Panel4 = Named(new QWidget(TabInfo), "Panel4");
    auto* bottom = new QHBoxLayout(Panel4);
    editErrorLabel = Named(new QLabel(Panel4), "editErrorLabel");
    editErrorLabel->setTextFormat(Qt::PlainText);
    editErrorLabel->setWordWrap(true); // a long reason takes two lines, not a wider window
    SetTextColor(editErrorLabel, Qt::red);
    {
        QFont f = editErrorLabel->font();
        f.setBold(true);
        editErrorLabel->setFont(f);
    }
    SaveBtn = Named(new QPushButton("Save", Panel4), "SaveBtn");
    bottom->addWidget(editErrorLabel, 1);
    bottom->addWidget(SaveBtn);
    page->addWidget(Panel4);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { Action(this, [this] { SaveBtnClick(); }); });

    // Every bound control writes its text into the open record.
    for (const DataControl& c : FDataControls) {
        QWidget* control = c.Control;
        const std::string column = c.Column;
        OnDataControlChange(control, this, [this, control, column] {
            if (FLoadingRecord || FCapitalizing)
                return;
            if (FInfoOpen)
                FRecord.Set(column, DataControlText(control));
        });
    }
    for (QWidget* w : std::initializer_list<QWidget*>{FirstName, LastName, ID, FmBasicInfo1->Home,
                                                       FmBasicInfo1->Work, FmBasicInfo1->Cell})
        OnDataControlChange(w, this, [this, w] { RequiredFieldChange(w); });
    for (QWidget* w : std::initializer_list<QWidget*>{PreferredName, MidName})
        OnDataControlChange(w, this, [this, w] { CapitalizeWords(w); });
    for (QWidget* w : std::initializer_list<QWidget*>{ID, PreferredName, ModelNo, LastName, MidName, FirstName})
        w->installEventFilter(this);
}

void TAppCX::BuildLookupPage()
{
    TabLookup = Named(new QWidget, "TabLookup");
    auto* page = new QVBoxLayout(TabLookup);
    SearchPanel = Named(new QWidget(TabLookup), "SearchPanel");
    auto* search = new QHBoxLayout(SearchPanel);
    SearchLabel = Named(new QLabel("Search: Last Name", SearchPanel), "SearchLabel");
    SearchEdit = Named(new QLineEdit(SearchPanel), "SearchEdit");
    search->addWidget(SearchLabel);
    search->addWidget(SearchEdit, 1);
    page->addWidget(SearchPanel);

    LookupGrid = Named(new QTableView(TabLookup), "LookupGrid");
    FListModel = new PatientListModel(this);
    LookupGrid->setModel(FListModel);
    LookupGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LookupGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    LookupGrid->setSelectionMode(QAbstractItemView::SingleSelection); // no multi-select
    LookupGrid->horizontalHeader()->setSectionsClickable(true);
    LookupGrid->horizontalHeader()->setHighlightSections(true);
    SetListTitleFont();
    LookupGrid->verticalHeader()->hide();
    LookupGrid->setMouseTracking(true);
    for (size_t c = 0; c < PatientListModel::Columns().size(); ++c)
        LookupGrid->setColumnWidth(static_cast<int>(c), PatientListModel::Columns()[c].Width);
    page->addWidget(LookupGrid, 1);
    connect(LookupGrid, &QTableView::doubleClicked, this, [this] { Action(this, [this] { LookupGridDblClick(); }); });
    connect(LookupGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Action(this, [this, column] { LookupGridTitleClick(column); }); });
    connect(LookupGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { UpdateRecordInfoLabel(); });
    connect(FListModel, &QAbstractItemModel::modelReset, this, [this] { UpdateRecordInfoLabel(); });
    connect(SearchEdit, &QLineEdit::textEdited, this, [this] { Action(this, [this] { SearchEditChange(); }); });
    SearchEdit->installEventFilter(this);

    LookupBottomPanel = Named(new QWidget(TabLookup), "LookupBottomPanel");
    auto* bottom = new QHBoxLayout(LookupBottomPanel);
    RecordInfoLabel = Named(new QLabel(LookupBottomPanel), "RecordInfoLabel");
    DelPatient = Named(new QPushButton("Delete", LookupBottomPanel), "DelPatient");
    OpenPat = Named(new QPushButton("Open", LookupBottomPanel), "OpenPat");
    OpenPat->setDefault(true);
    BtnImportINI = Named(new QPushButton("Import Info", LookupBottomPanel), "BtnImportINI");
    bottom->addWidget(RecordInfoLabel, 1);
    bottom->addWidget(BtnImportINI);
    bottom->addWidget(DelPatient);
    bottom->addWidget(OpenPat);
    page->addWidget(LookupBottomPanel);
    connect(DelPatient, &QPushButton::clicked, this, [this] { Action(this, [this] { DelPatientClick(); }); });
    connect(OpenPat, &QPushButton::clicked, this, [this] { Action(this, [this] { LookupGridDblClick(); }); });
    UpdateRecordInfoLabel();
}

void TAppCX::BuildConfigPage()
{
    TabOptions = Named(new QWidget, "TabOptions");
    // A window too small for the whole page (a small screen, a large font)
    // scrolls it rather than squeeze its lines into each other.
    auto* scroll = Named(new QScrollArea(TabOptions), "ConfigScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from box to box as before
    // Its bar always takes its room, so that the boxes and Save keep their
    // places whether or not the page needs to scroll.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* contents = Named(new QWidget(scroll), "ConfigContents");
    scroll->setWidget(contents);
    auto* page = new QVBoxLayout(TabOptions);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
    auto* grid = new QGridLayout(contents);
    int row = 0;
    ConfigGuide = Named(new GuideLine(TabOptions), "ConfigGuide");
    grid->addWidget(ConfigGuide, row++, 0, 1, 3);
    grid->addWidget(new QLabel("Data Path", TabOptions), row, 0);
    PathEdit = Named(new QLineEdit(TabOptions), "PathEdit");
    DataPathBrowseButton = Named(new QPushButton("Browse...", TabOptions), "DataPathBrowseButton");
    grid->addWidget(PathEdit, row, 1);
    grid->addWidget(DataPathBrowseButton, row++, 2);
    grid->addWidget(new QLabel("Database", TabOptions), row, 0);
    DBPath = Named(new DatabaseSettingEdit(TabOptions), "DBPath");
    DatabaseBrowseButton = Named(new QPushButton("Browse...", TabOptions), "DatabaseBrowseButton");
    grid->addWidget(DBPath, row, 1);
    grid->addWidget(DatabaseBrowseButton, row++, 2);

    AutoID = Named(new QCheckBox("Auto Patient ID", TabOptions), "AutoID");
    grid->addWidget(AutoID, row++, 1);
    AutoNPanel = Named(new QWidget(TabOptions), "AutoNPanel");
    auto* autoGrid = new QGridLayout(AutoNPanel);
    autoGrid->addWidget(new QLabel("Format", AutoNPanel), 0, 0);
    dbedFormID = Named(new QLineEdit(AutoNPanel), "dbedFormID");
    autoGrid->addWidget(dbedFormID, 1, 0);
    autoGrid->addWidget(new QLabel("e.g. : D*#5C", AutoNPanel), 1, 1);
    autoGrid->addWidget(new QLabel("Current Number", AutoNPanel), 2, 0);
    CurrID = Named(new QLineEdit(AutoNPanel), "CurrID");
    CurrID->setEnabled(false);
    CheckBox1 = Named(new QCheckBox(AutoNPanel), "CheckBox1");
    autoGrid->addWidget(CurrID, 3, 0);
    autoGrid->addWidget(CheckBox1, 3, 1);
    grid->addWidget(AutoNPanel, row++, 1);

    grid->addWidget(new QLabel("Practice Contacts:", TabOptions), row, 0);
    PracticeContacts = Named(new QPlainTextEdit(TabOptions), "PracticeContacts");
    PracticeContacts->setPlainText("(Practice name)\n\nAddress:\n\nPhone:\n\nEmail:\n\nWebSite:");
    // Kept nowhere, so nothing can be typed into it.
    PracticeContacts->setReadOnly(true);
    {
        QPalette p = PracticeContacts->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        PracticeContacts->setPalette(p);
    }
    grid->addWidget(PracticeContacts, row++, 1);
    grid->addWidget(new QLabel("Practice Logo:", TabOptions), row, 0);
    PracticeLogo = Named(new QLabel(TabOptions), "PracticeLogo");
    PracticeLogo->setMinimumSize(120, 60);
    PracticeLogo->setFrameShape(QFrame::Box);
    grid->addWidget(PracticeLogo, row++, 1);
    OptionSave = Named(new QPushButton("Save", TabOptions), "OptionSave");
    grid->addWidget(OptionSave, row++, 2);
    grid->setRowStretch(row, 1);

    connect(OptionSave, &QPushButton::clicked, this, [this] { Action(this, [this] { OptionSaveClick(); }); });
    connect(DataPathBrowseButton, &QPushButton::clicked, this,
            [this] { Action(this, [this] { DataPathBrowseButtonClick(); }); });
    connect(DatabaseBrowseButton, &QPushButton::clicked, this,
            [this] { Action(this, [this] { DatabaseBrowseButtonClick(); }); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(PathEdit, &QLineEdit::editingFinished, this, [this] { PathEditExit(PathEdit); });
    connect(DBPath, &QLineEdit::editingFinished, this, [this] { PathEditExit(DBPath); });
    for (QWidget* w : std::initializer_list<QWidget*>{PathEdit, DBPath, CurrID, CheckBox1, dbedFormID, AutoID})
        w->installEventFilter(this);
}

void TAppCX::ChangeScale(int M, int D)
{
    TZELForm::ChangeScale(M, D);
    if (LookupGrid)
        SetListTitleFont();
    RescaleButtonGlyphs(this, M, D);
    FitToolbarCaptions();
    if (FmBasicInfo1) {
        // The fixed lists are made as tall as the Title box.
        const int height = FmBasicInfo1->Title->sizeHint().height();
        FmBasicInfo1->Sex->setMinimumHeight(height);
        FmBasicInfo1->MaritalStatus->setMinimumHeight(height);
    }
}

void TAppCX::FitToolbarCaptions()
{
    // The buttons keep their designed width unless a caption needs more in
    // this font; then all grow to the widest, so that no caption is cut.
    const std::initializer_list<QToolButton*> buttons = {TBNewPat, TBOpenPat, TB3DModeling, TBPhoto,
                                                          TBImport,  TBExport,  TBConfig};
    int width = 0;
    for (QToolButton* b : buttons)
        width = std::max({width, b->minimumWidth(), b->sizeHint().width()});
    for (QToolButton* b : buttons)
        b->setFixedWidth(width);
    MainToolbar->adjustSize();
}

// ---------------------------------------------------------------- start-up

void TAppCX::InitFromCommandLine(bool isNew, const std::string& importPath)
{
    FImportPath = importPath;
    ShowPage(TabLookup, false);
    ShowSettingsAtStart();

    ConfigureDatabase();
    if (FStore) {
        RecoverPatientFolderChanges(); // a folder move of a killed vld, before any patient is shown
        LookupGridTitleClick(0);
        SetCurrentListRow(0);
    }
    if (isNew && FStore)
        TBNewPatClick();
    RequiredFieldChange(nullptr);
    if (!FImportPath.empty())
        ShowPage(TabLookup, false);

    platform::Registry machine(platform::RegistryHive::LocalMachine);
    if (machine.OpenKey(ProductSettingsKey, true)) {
        try {
            machine.WriteInteger("DataPathConfigured", 1); // a boolean, as the class library writes one
        } catch (const vcl::ERegistryException&) {
            // A machine-wide store this user cannot write keeps its value.
        }
    }
    BtnImportINI->hide();
    PageControl1->setTabVisible(PageControl1->indexOf(TabImport), false);

    FCommandChannelArmed = true;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEventsActivate();
    });
    try {
        FWindowServer = std::make_unique<platform::LocalWindowServer>(WindowClassName, [this] {
            if (isMinimized())
                showNormal();
            show();
            raise();
            activateWindow();
            ApplicationEventsActivate();
        });
    } catch (const vcl::Exception&) {
        // Without the lookup the 3D program starts a second one, which the
        // single-instance lock ends; this window works on.
    }
    RunWindowFindableTestHook();
}

void TAppCX::ConfigureDatabase()
{
    FInfoOpen = false;
    const std::string setting = DatabaseSettingInBox();
    if (setting.empty()) {
        // Not configured: nothing is opened or made anywhere.
        DBPath->setToolTip("The patient database is not configured");
        ShowPage(TabOptions, false);
        return;
    }
    ShowDatabaseHint(setting);
    try {
        FStore = OpenDatabase(setting);
    } catch (const platform::EDatabasePasswordRefused& e) {
        // The password is given on the Config page, as a database is set up there.
        KeepStartNotice(e.Message() + "  " + GivePasswordMessage, MessageBoxIcon::Error);
        FPasswordAskedBy = platform::Database::ShownLocation(setting);
        ShowPage(TabOptions, false);
        return;
    }
    FDatabaseSetting = DatabaseSettingOf(setting);
    RemoveAbandonedPlaceholders();
    FOrderBy.clear();
    RefreshPatientLookup(nullptr);
}

std::string TAppCX::DatabaseSettingOf(const std::string& text)
{
    return IsServerSetting(text) ? text : AbsoluteFolderPath(text);
}

void TAppCX::ShowDatabaseHint(const std::string& setting)
{
    DBPath->setToolTip(Q(IsServerSetting(setting) ? "The database is kept on a PostgreSQL server"
                                                  : "The database is kept in " +
                                                        PatientDatabase::DatabaseFileOf(setting)));
}

std::unique_ptr<PatientDatabase> TAppCX::OpenDatabase(const std::string& setting)
{
    auto store = PatientDatabase::Open(setting);
    // The repair is bounded; the user may retry or give up.
    for (int round = 1;; ++round) {
        if (!store->RepairPatientTable())
            break;
        if (round % 5 == 0 &&
            ShowMessageBox(this, DatabaseInUseMessage, MessageBoxIcon::Error, MessageBoxButtons::RetryCancel,
                           MessageBoxDefaultButton::First) != MessageBoxResult::Retry)
            throw vcl::Exception(DatabaseInUseMessage);
    }
    return store;
}

void TAppCX::UseDatabase(std::unique_ptr<PatientDatabase> store, const std::string& setting)
{
    // The database left behind loses this window's placeholders, as at closing.
    if (FStore) {
        try {
            FStore->DeletePlaceholders(FCreatedPlaceholders);
        } catch (const vcl::Exception&) {
            // A placeholder left behind stays hidden.
        }
    }
    FCreatedPlaceholders.clear();
    FStore = std::move(store);
    FDatabaseSetting = setting;
    FPasswordAskedBy.clear();
    RemoveAbandonedPlaceholders();
    ShowDatabaseHint(setting);
    FInfoOpen = false;
    FNewRecord = false;
    FRecord = PatientRecord();
    LoadRecordIntoControls();
    FListModel->SetRows(platform::DbResult()); // no row of the old list is looked for in the new one
    CurrID->setText(QString::number(FStore->LoadAutoNumber()));
    if (FOrderBy.empty())
        LookupGridTitleClick(0);
    else
        RefreshPatientLookup(nullptr);
}

void TAppCX::RemoveAbandonedPlaceholders()
{
    // Placeholders of programs that ended without removing them; one that
    // cannot be removed now (a database this user may only read) stays hidden.
    try {
        FStore->RemoveAbandonedPlaceholders();
    } catch (const vcl::Exception&) {
    }
}

void TAppCX::DropUnusedPlaceholders(long long kept)
{
    std::set<long long> unused = FCreatedPlaceholders;
    unused.erase(kept);
    if (unused.empty())
        return;
    try {
        FStore->DeletePlaceholders(unused);
    } catch (const vcl::Exception&) {
        return; // left for the window's closing
    }
    for (const long long key : unused)
        FCreatedPlaceholders.erase(key);
}

bool TAppCX::RequireStore()
{
    if (FStore)
        return true;
    ShowError(NoDatabaseLine());
    return false;
}

void TAppCX::ShowError(const std::string& text)
{
    ShowMessageBox(this, text, MessageBoxIcon::Error, MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

// ---------------------------------------------------------------- activation

void TAppCX::showEvent(QShowEvent* event)
{
    TZELForm::showEvent(event);
    if (FFirstShowSeen)
        return;
    FFirstShowSeen = true;
    // The first showing is the window's first activation, also where no window
    // manager reports one; typed at once, before the window is placed, keys go to the search box.
    if (PageControl1->currentWidget() == TabLookup && SearchEdit->isVisible())
        SearchEdit->setFocus();
    QTimer::singleShot(0, this, [this] {
        FormActivate();
        ApplicationEventsActivate();
    });
}

void TAppCX::FormActivate()
{
    // A window closed meanwhile (the session's end) leaves its notices for the next start.
    if (!FFirstActivationPending || FClosed)
        return;
    // Its boxes open over the window: the window manager puts a new window
    // in place a few round trips after it is shown. One that never does
    // delays them a few seconds at most.
    if (!OnScreenInPlace() && ++FPlacementWaits < 100) {
        QTimer::singleShot(50, this, [this] { FormActivate(); });
        return;
    }
    FFirstActivationPending = false;
    ShowStartNotices();
    if (!FImportPath.empty())
        Action(this, [this] { ImportPatientArchive(FImportPath); });
}

void TAppCX::ApplicationEventsActivate()
{
    if (FCommandChannelArmed && !FClosed)
        Action(this, [this] { ProcessRegistryCommand(); });
}

void TAppCX::ProcessRegistryCommand()
{
    const auto command = cxchannel::TakeChannelCommand();
    if (!command)
        return;
    if (isMinimized())
        showNormal();
    if (command->Command == "Open") {
        ShowPage(TabLookup, false);
        RefreshPatientLookup(nullptr);
    } else if (command->Command == "New") {
        TBNewPatClick();
    } else if (command->Command == "Import") {
        // A request without an archive has nothing to import.
        if (platform::Trim(command->ImportFile).empty())
            return;
        ImportPatientArchive(command->ImportFile);
    }
}

void TAppCX::ImportPatientArchive(const std::string& path)
{
    // The record being edited is saved first. When it cannot be, the box says
    // which archive was not imported, so that the request is not lost unseen,
    // and the page with the record stays in front.
    if (FInfoOpen && IsRecordEdited()) {
        const std::string notImported = "The patient archive \"" + path + "\" was not imported.";
        const std::string message =
            ValidatePatientFields(S(ID->text()), S(FirstName->text()), S(LastName->text()), FShownSettings.AutoID,
                                  std::string(), HeldPatientId());
        if (!message.empty()) {
            ShowError(message + "  " + notImported);
            return;
        }
        if (!SavePatient()) {
            ShowError(notImported);
            return;
        }
    }
    ShowPage(TabLookup, false);
    ImportArchivesAndModels({path}, false);
}

bool TAppCX::IsRecordEdited() const
{
    if (!FInfoOpen)
        return false;
    if (FOpenedTexts.size() != FDataControls.size())
        return true;
    for (size_t i = 0; i < FDataControls.size(); ++i)
        if (DataControlText(FDataControls[i].Control) != FOpenedTexts[i])
            return true;
    return false;
}

void TAppCX::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FCloseTimer && g_closeRequested && !FClosed)
        EndSessionStep();
}

// ---------------------------------------------------------------- pages

void TAppCX::ShowPage(QWidget* page, bool runChange)
{
    if (PageControl1->currentWidget() == page)
        return;
    if (runChange) {
        PageControl1->setCurrentWidget(page);
        return;
    }
    const bool blocked = PageControl1->blockSignals(true);
    PageControl1->setCurrentWidget(page);
    PageControl1->blockSignals(blocked);
    LogPage(PageControl1->tabText(PageControl1->currentIndex()));
}

void TAppCX::PageControl1Change()
{
    QWidget* page = PageControl1->currentWidget();
    if (page == TabInfo) {
        if (!FInfoOpen && FStore) {
            const int row = CurrentListRow();
            if (row >= 0) {
                if (!OpenListedPatient(row))
                    return;
            } else {
                OpenPatientRecord(nullptr);
            }
        }
    } else if (page == TabLookup) {
        if (FStore)
            RefreshPatientLookup(nullptr);
    } else if (page == TabOptions) {
        if (FStore)
            ShowCurrentNumber();
    }
    RequiredFieldChange(nullptr);
}

void TAppCX::TBNewPatClick()
{
    if (!RequireStore() || !AskToSaveChanges())
        return;
    OpenPatientRecord(nullptr);
    ShowPage(TabInfo, false);
    PageControl1Change();
}

void TAppCX::TBOpenPatClick()
{
    QWidget* page = PageControl1->currentWidget();
    if (page == TabInfo || page == TabOptions) {
        ShowPage(TabLookup, false);
        if (FStore)
            RefreshPatientLookup(nullptr);
    } else if (page == TabLookup) {
        LookupGridDblClick();
    }
}

void TAppCX::TB3DModelingClick()
{
    if (RequireStore() && EnsureCurrentPatient())
        Open3DModels();
}

void TAppCX::TBImportClick()
{
    FImportSaveAnswered = false;
    ImportArchivesAndModels({}, true);
}

void TAppCX::TBExportClick()
{
    if (EnsureCurrentPatient())
        ExportSelectedPatient();
}

void TAppCX::TBConfigClick() { ShowPage(TabOptions, false); }

// ---------------------------------------------------------------- patient list

int TAppCX::CurrentListRow() const
{
    const QModelIndex current = LookupGrid->currentIndex();
    return current.isValid() ? current.row() : (FListModel->rowCount() > 0 ? 0 : -1);
}

void TAppCX::SetCurrentListRow(int row)
{
    if (row < 0 || row >= FListModel->rowCount())
        return;
    LookupGrid->setCurrentIndex(FListModel->index(row, std::max(0, LookupGrid->currentIndex().column())));
    LookupGrid->selectRow(row);
    UpdateRecordInfoLabel();
}

void TAppCX::UpdateRecordInfoLabel()
{
    const int count = FListModel->rowCount();
    const int current = count > 0 ? CurrentListRow() + 1 : 0;
    RecordInfoLabel->setText(QString("Record %1 / %2").arg(current).arg(count));
}

void TAppCX::RefreshPatientLookup(const std::vector<std::string>* orderBy)
{
    if (orderBy)
        FOrderBy = *orderBy;
    if (!FStore)
        return;
    long long remembered = 0;
    if (FListModel->rowCount() > 0)
        remembered = FListModel->Value(CurrentListRow(), "ThisKey").AsInteger();
    FListModel->SetRows(FStore->ListPatients(FOrderBy));
    FitIdColumn();
    const int row = remembered ? FListModel->LocateKey(remembered) : -1;
    SetCurrentListRow(row >= 0 ? row : 0);
}

void TAppCX::LookupGridTitleClick(int column)
{
    if (column < 0 || column >= static_cast<int>(PatientListModel::Columns().size()))
        return;
    const PatientListColumn& c = PatientListModel::Columns()[static_cast<size_t>(column)];
    SearchLabel->setText(QString("Search: ") + c.Title);
    FSearchField = c.Field;
    const std::string upper = platform::UpperCase(FSearchField);
    std::vector<std::string> order = upper == "LNAME"   ? std::vector<std::string>{"LName", "FName"}
                                     : upper == "FNAME" ? std::vector<std::string>{"FName", "LName"}
                                                        : std::vector<std::string>{FSearchField};
    RefreshPatientLookup(&order);
    if (SearchEdit->isVisible() && SearchEdit->isEnabled() && isVisible())
        SearchEdit->setFocus();
}

void TAppCX::SearchEditChange()
{
    const std::string text = S(SearchEdit->text());
    const std::string field = platform::UpperCase(FSearchField);
    int row = -1;
    if (field == "BDATE" || field == "STARTDATE" || field == "RECALL") {
        platform::TDateTime date = 0;
        try {
            date = zelutil::ParseDate(text, platform::ShortDateFormat());
        } catch (const vcl::EConvertError&) {
            return; // no date yet: nothing to find
        }
        row = FListModel->LocatePartial(FSearchField, DateToIsoText(date));
    } else if (field == "THISKEY") {
        return;
    } else {
        row = FListModel->LocatePartial(FSearchField, text);
    }
    if (row >= 0)
        SetCurrentListRow(row);
}

void TAppCX::LookupGridDblClick()
{
    if (FListModel->rowCount() == 0 || !FStore)
        return;
    const long long key = FListModel->Value(CurrentListRow(), "ThisKey").AsInteger();
    // The patient being typed into comes back as typed; another one is opened once the typing is dealt with.
    if (!IsOpenWithChanges(key) && (!AskToSaveChanges() || !OpenListedPatient(CurrentListRow())))
        return;
    ShowPage(TabInfo, false);
    PageControl1Change();
}

// ---------------------------------------------------------------- the record

void TAppCX::OpenPatientRecord(const long long* key)
{
    FNewRecord = key == nullptr;
    FInfoOpen = false;
    FRecord = PatientRecord();
    if (!RequireStore())
        return;
    long long wanted = key ? *key : 0;
    DropUnusedPlaceholders(wanted);
    if (!key) {
        RemoveAbandonedPlaceholders();
        for (int attempt = 1;; ++attempt) {
            try {
                wanted = FStore->AppendPlaceholder();
                FCreatedPlaceholders.insert(wanted);
                break;
            } catch (const platform::EDatabaseKeyViolation&) {
                if (attempt % AppendAttempts == 0 &&
                    ShowMessageBox(this, DatabaseInUseMessage, MessageBoxIcon::Error, MessageBoxButtons::RetryCancel,
                                   MessageBoxDefaultButton::First) != MessageBoxResult::Retry) {
                    LoadRecordIntoControls();
                    return;
                }
            }
        }
    }
    FInfoOpen = FStore->LoadRecord(wanted, FRecord);
    LoadRecordIntoControls();
}

void TAppCX::LoadRecordIntoControls()
{
    FLoadingRecord = true;
    FOpenedTexts.clear();
    for (const DataControl& c : FDataControls) {
        SetDataControlText(c.Control, FRecord.Text(c.Column));
        FOpenedTexts.push_back(DataControlText(c.Control));
    }
    FIDBeforeEdit = S(ID->text()); // a record opened while the box has the focus starts from its own ID
    FLoadingRecord = false;
    RequiredFieldChange(nullptr);
}

AutoIdSettings TAppCX::CurrentAutoIdSettings() const
{
    AutoIdSettings s;
    s.Enabled = FShownSettings.AutoID;
    s.Format = FShownSettings.FormID;
    s.StarText = FStarText;
    s.DataPath = DataPath();
    return s;
}

bool TAppCX::SavePatient()
{
    FSaveRefusedElsewhere = false;
    if (!CommitTypedId())
        return false;
    const std::string message = ValidatePatientFields(S(ID->text()), S(FirstName->text()), S(LastName->text()),
                                                      FShownSettings.AutoID, DataPath(), HeldPatientId());
    if (!message.empty()) {
        ShowError(message);
        return false;
    }
    if (!FInfoOpen || !FStore)
        return false;
    if (!RefreshUntouchedRecord()) {
        FSaveRefusedElsewhere = true;
        return false;
    }
    // Nothing typed: the record is as stored (just read again). Writing it
    // would only tell the workstations that have it open that it changed.
    const std::string shownId = S(ID->text());
    const bool isNew = FCreatedPlaceholders.count(FRecord.ThisKey()) > 0;
    if (isNew && !(FShownSettings.AutoID && (shownId == AutoNumberID || shownId == "0")) &&
        !ConfirmFolderOfNewPatient(shownId))
        return false;
    if (!IsRecordEdited() && FRecord.ThisKey() > 0 && !isNew &&
        !(FShownSettings.AutoID && (shownId == AutoNumberID || shownId == "0")))
        return true;
    // The boxes are the record's truth, as data-aware controls are.
    for (const DataControl& c : FDataControls)
        FRecord.Set(c.Column, DataControlText(c.Control));
    FNewRecord = false;
    const AutoIdSettings autoId = CurrentAutoIdSettings();
    const std::string id = FRecord.Text("ID");
    const bool awaitsAutoId = autoId.Enabled && (id == AutoNumberID || id == "0");
    for (;;) {
        try {
            FStore->SavePatient(FRecord, autoId);
            break;
        } catch (const EPatientChangedElsewhere&) {
            RecordChangedElsewhere();
            FSaveRefusedElsewhere = true;
            return false;
        } catch (const EPatientDeletedElsewhere&) {
            // A placeholder of this window is a new patient all along.
            if (!FCreatedPlaceholders.count(FRecord.ThisKey()) && !RecordDeletedElsewhere()) {
                FSaveRefusedElsewhere = true;
                return false;
            }
            FRecord.Set("ThisKey", platform::DbValue());
        } catch (const platform::EDatabaseKeyViolation&) {
            if (!awaitsAutoId) {
                ShowError(id + " already exists.");
                return false;
            }
            if (ShowMessageBox(this, DatabaseInUseMessage, MessageBoxIcon::Error, MessageBoxButtons::RetryCancel,
                               MessageBoxDefaultButton::First) != MessageBoxResult::Retry)
                return false;
        } catch (const platform::EDatabasePasswordRefused& e) {
            SayPasswordRefused(e); // the typing stays for the next try
            return false;
        } catch (const vcl::EDatabaseError& e) {
            // A failed save, such as one while the server is away, keeps the typing for the next try.
            ShowError(e.Message());
            return false;
        }
    }
    FCreatedPlaceholders.erase(FRecord.ThisKey());
    LoadRecordIntoControls();
    return true;
}

void TAppCX::SaveBtnClick() { SavePatient(); }

bool TAppCX::EnsureCurrentPatient()
{
    QWidget* page = PageControl1->currentWidget();
    if (page == TabInfo) {
        if (FInfoOpen)
            return SavePatient() && FInfoOpen;
        if (FListModel->rowCount() > 0)
            OpenListedPatient(CurrentListRow());
        return FInfoOpen;
    }
    if (page == TabLookup) {
        if (!AskToSaveChanges())
            return false;
        if (FListModel->rowCount() > 0)
            OpenListedPatient(CurrentListRow());
        if (!FInfoOpen)
            return false;
        const std::string message =
            ValidatePatientFields(FRecord.Text("ID"), FRecord.Text("FName"), FRecord.Text("LName"),
                                  FShownSettings.AutoID, std::string(), FRecord.Text("ID"));
        if (!message.empty()) {
            ShowError(message);
            return false;
        }
        return true;
    }
    return false;
}

void TAppCX::RequiredFieldChange(QWidget* sender)
{
    if (FCapitalizing)
        return;
    if (!FLoadingRecord && (sender == FirstName || sender == LastName))
        CapitalizeWords(sender);
    // Typing goes into the open record: while none is open (no database is
    // set up yet) the page takes none, and says why.
    Panel5->setEnabled(FInfoOpen);
    FmBasicInfo1->setEnabled(FInfoOpen);
    std::string message;
    ShowConfigGuide();
    if (!FStore)
        message = NoDatabaseLine();
    else if (FInfoOpen && PageControl1->currentWidget() != TabOptions)
        message = ValidatePatientFields(S(ID->text()), S(FirstName->text()), S(LastName->text()), FShownSettings.AutoID,
                                        DataPath(), HeldPatientId());
    editErrorLabel->setText(Q(message));
    SaveBtn->setEnabled(FInfoOpen && message.empty());
}

void TAppCX::CapitalizeWords(QWidget* sender)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (FCapitalizing || FLoadingRecord || !edit || edit->text().isEmpty())
        return;
    QString text = edit->text();
    if (!CapitalizeWordsInText(text))
        return;
    FCapitalizing = true;
    const int caret = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(caret);
    FCapitalizing = false;
    for (const DataControl& c : FDataControls)
        if (c.Control == edit && FInfoOpen)
            FRecord.Set(c.Column, S(text));
}

// ---------------------------------------------------------------- folders

std::string TAppCX::PatientDirectory() const { return PatientDirectoryOf(DataPath(), S(ID->text())); }

std::string TAppCX::WritePatientFolderInfo()
{
    const std::string id = S(ID->text());
    if (platform::Trim(DataPath()).empty()) {
        ShowError("The data path is not configured.  Please choose it on the Config page.");
        return {};
    }
    if (const std::string refusal = PatientIdRefusalIn(DataPath(), id, HeldPatientId()); !refusal.empty()) {
        ShowError(refusal);
        return {};
    }
    if (!SettlePatientFolderFor(id))
        return {};
    const std::string folder = PatientDirectory();
    for (const DataControl& c : FDataControls)
        FRecord.Set(c.Column, DataControlText(c.Control));
    try {
        WritePatientFolder(folder, FRecord);
    } catch (const EPatientFolderBusy& e) {
        ShowError(e.Message());
        return {};
    }
    return folder;
}

void TAppCX::Open3DModels()
{
    const std::string program = GetApplicationDirectory() + "vld3d";
    if (!platform::IsRegularFile(program)) {
        ShowError(DamagedInstallationMessage());
        return;
    }
    if (ID->text().isEmpty())
        return;
    const std::string folder = WritePatientFolderInfo();
    if (folder.empty())
        return;
    // An argument vector: no quoting can change the folder on the way.
    ShellExecuteOpen(program, Vld3DArguments(folder), "", true);
}

std::set<std::string> TAppCX::GetSelectedPatientIDs()
{
    // The current row counts whenever there is one, also right after start.
    std::set<std::string> ids;
    if (FListModel->rowCount() > 0)
        ids.insert(FListModel->Value(CurrentListRow(), "ID").AsString());
    return ids;
}

void TAppCX::ExportSelectedPatient()
{
    if (GetSelectedPatientIDs().size() != 1)
        return;
    const std::string folder = WritePatientFolderInfo();
    if (!folder.empty())
        RunPatientExport(folder);
}

void TAppCX::DelPatientClick()
{
    if (FListModel->rowCount() == 0 || !FStore)
        return;
    const int row = CurrentListRow();
    const std::string id = FListModel->Value(row, "ID").AsString();
    if (ShowMessageBox(this, "Are you sure you want to delete patient #" + id + "?", MessageBoxIcon::Warning,
                       MessageBoxButtons::YesNo, MessageBoxDefaultButton::First) != MessageBoxResult::Yes)
        return;
    const long long key = FListModel->Value(row, "ThisKey").AsInteger();
    // A folder is moved only for an ID that names one inside the data path.
    std::unique_ptr<PatientFolderLock> lock;
    bool moved = false; // the folder went to "Deleted Patients"
    if (IsPlainFolderName(id) && !platform::Trim(DataPath()).empty() &&
        !BackUpDeletedPatientFolder(key, id, lock, moved))
        return;
    try {
        FStore->DeletePatient(key);
    } catch (...) {
        // The patient stays, and so does its folder.
        if (moved)
            UndoPatientFolderMove(DataPath(), key);
        throw;
    }
    if (moved)
        FinishPatientFolderMove(DataPath(), key);
    lock.reset();
    // The list stays on the row after the deleted one; a patient not deleted stays selected.
    SetCurrentListRow(row + 1);
    if (FInfoOpen && FRecord.ThisKey() == key) {
        FInfoOpen = false;
        FRecord = PatientRecord();
        LoadRecordIntoControls();
    }
    RefreshPatientLookup(nullptr);
}

void TAppCX::IDEnter()
{
    // Back in a box whose typed ID was refused, the ID before edit is still the record's.
    if (!ID->isModified())
        FIDBeforeEdit = S(ID->text());
}

bool TAppCX::IDExit()
{
    ID->setModified(false);
    if (!FStore)
        return true;
    TrimIdBox();
    const std::string newId = S(ID->text());
    // Placeholders share their text; only a real ID can belong to another
    // record, in any letter case, and that is found before anything moves.
    if (OtherPatientWithId(newId) > 0) {
        ShowError(newId + " already exists.");
        ID->setModified(true); // still typed, not taken
        ID->setFocus();
        return false;
    }
    const std::string before = FIDBeforeEdit;
    FIDBeforeEdit = newId; // handled: leaving the box again changes nothing more
    // Only the folder of the ID the record is stored under moves.
    const std::string oldId = IdOwningFolder();
    if (before == newId || oldId.empty() || oldId == "0" || oldId == AutoNumberID || oldId == newId)
        return true;
    if (!IsPlainFolderName(oldId) || platform::Trim(DataPath()).empty())
        return true;
    const std::string message =
        ValidatePatientFields(newId, S(FirstName->text()), S(LastName->text()), FShownSettings.AutoID, DataPath());
    if (!message.empty() || !IsPlainFolderName(newId)) {
        ShowError(message.empty() ? PatientIdRefusal(newId) : message);
        ID->setText(Q(FIDBeforeEdit = oldId));
        return false;
    }
    return ChangePatientId(oldId, newId);
}

// ---------------------------------------------------------------- config

void TAppCX::PathEditExit(QLineEdit* edit)
{
    const std::string text = edit == DBPath ? DBPath->Setting() : S(edit->text());
    if (platform::Trim(text).empty() || IsServerSetting(text))
        return;
    const std::string absolute = AbsoluteFolderPath(text);
    if (absolute == text)
        return;
    if (edit == DBPath)
        DBPath->SetSetting(absolute);
    else
        edit->setText(Q(absolute));
}

void TAppCX::DataPathBrowseButtonClick()
{
    std::string path;
    if (BrowseForFolder(this, ConfigFolderGuid, S(PathEdit->text()), "Select Data Path", "", &path))
        PathEdit->setText(Q(AbsoluteFolderPath(path)));
}

void TAppCX::DatabaseBrowseButtonClick()
{
    std::string path;
    if (BrowseForFolder(this, ConfigFolderGuid, DBPath->Setting(), "Select Database Path", "", &path))
        DBPath->SetSetting(AbsoluteFolderPath(path));
}

void TAppCX::CheckBox1Click() { CurrID->setEnabled(CheckBox1->isChecked()); }

void TAppCX::CurrIDEnter()
{
    if (!FStore)
        return;
    CurrID->setText(QString::number(FStore->LoadAutoNumber()));
    FCurrIDRemembered = S(CurrID->text());
}

void TAppCX::CurrIDExit()
{
    if (!FStore)
        return;
    int n = -1;
    if (!platform::TryStrToInt(S(CurrID->text()), n))
        n = -1;
    if (n <= 0 || n == FStore->LoadAutoNumber() || S(CurrID->text()) == FCurrIDRemembered)
        return;
    FStore->SaveAutoNumber(n);
}

// ---------------------------------------------------------------- events

bool TAppCX::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == SearchEdit) {
            if (enter) {
                Action(this, [this] { LookupGridDblClick(); });
                return true;
            }
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                SetCurrentListRow(CurrentListRow() + (key->key() == Qt::Key_Up ? -1 : 1));
                return true;
            }
        } else if (enter && watched->isWidgetType() && watched != MainToolbar && watched != MainToolbarScrollbox) {
            // Enter moves the focus on, as Tab does, and types nothing.
            focusNextChild();
            return true;
        }
    } else if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
               (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason ||
                static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)) {
        // Another window or a menu coming to the front (a box, another
        // program) and going is no entering or leaving of a box.
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == ID)
            IDEnter();
        else if (watched == CurrID)
            CurrIDEnter();
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == ID)
            Action(this, [this] { IDExit(); });
        else if (watched == CurrID)
            Action(this, [this] { CurrIDExit(); });
    } else if (event->type() == QEvent::Resize && (watched == MainToolbarScrollbox || watched == MainToolbar)) {
        MainToolbarScrollboxResize();
    }
    return TZELForm::eventFilter(watched, event);
}

void TAppCX::MainToolbarScrollboxResize()
{
    static bool resizing = false; // setting the width resizes again
    if (resizing)
        return;
    resizing = true;
    const int nonClient = MainToolbarScrollbox->width() - MainToolbarScrollbox->viewport()->width();
    const int wanted = MainToolbar->width() + std::max(0, nonClient);
    if (MainToolbarScrollbox->width() != wanted)
        MainToolbarScrollbox->setFixedWidth(wanted);
    resizing = false;
}

void TAppCX::resizeEvent(QResizeEvent* event)
{
    TZELForm::resizeEvent(event);
    if (layout())
        layout()->activate();
}

void TAppCX::FormCloseQuery()
{
    if (FClosed)
        return;
    FClosed = true;
    if (FStore) {
        try {
            FStore->DeletePlaceholders(FCreatedPlaceholders);
        } catch (const vcl::Exception&) {
            // Closing is always allowed; a placeholder left behind stays hidden.
        }
    }
    FNewRecord = false;
    FStore.reset();
    FPrivateDirectory->Remove();
    FWindowServer.reset();
}

void TAppCX::closeEvent(QCloseEvent* event)
{
    if (!FClosed) {
        // A termination (the session's end) waits for no answer.
        if (g_closeRequested) {
            KeepTypingAtSessionEnd();
            KeepSettingsAtSessionEnd();
        } else if (!AskToSaveChanges() || !AskToSaveSettings()) {
            event->ignore();
            return;
        }
    }
    FormCloseQuery();
    event->accept();
    TZELForm::closeEvent(event);
}

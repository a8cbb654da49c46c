#pragma once
// TAppCX: the patient window of the patient information program. Pages Info
// (one patient record), Lookup (the patient list), Config (data path,
// database, automatic IDs) and a hidden Import page, with a vertical toolbar.
// The 3D program finds the window under its class name and leaves commands
// for it in the per-user command channel.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataControls.h"
#include "DatabaseSettingEdit.h"
#include "PatientDatabase.h"
#include "PatientRecord.h"
#include "general/CommonDialogs.h"
#include "general/SharedUtility.h"
#include "general/ZELForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class PatientFolderLock;
class PatientListModel;
class SessionPrivateFolder;
class TFmBasicInfo;

namespace platform {
class EDatabasePasswordRefused;
class LocalWindowServer;
}

class TAppCX : public TZELForm {
    Q_OBJECT
public:
    // The class name under which the 3D program finds this window.
    static const char* const WindowClassName;

    explicit TAppCX(QWidget* owner);
    ~TAppCX() override;

    void InitFromCommandLine(bool isNew, const std::string& importPath);
    void ChangeScale(int M, int D) override;

    // Pages and controls (names as the form's).
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabInfo = nullptr;
    QWidget* TabLookup = nullptr;
    QWidget* TabOptions = nullptr;
    QWidget* TabImport = nullptr;
    TFmBasicInfo* FmBasicInfo1 = nullptr;
    QWidget* Panel5 = nullptr;
    QLineEdit* FirstName = nullptr;
    QLineEdit* MidName = nullptr;
    QLineEdit* LastName = nullptr;
    QLineEdit* PreferredName = nullptr;
    QLineEdit* ID = nullptr;
    QLineEdit* ModelNo = nullptr;
    QPushButton* CheckDubPatBtn = nullptr;
    QWidget* Panel4 = nullptr;
    QLabel* editErrorLabel = nullptr;
    QPushButton* SaveBtn = nullptr;
    QWidget* SearchPanel = nullptr;
    QLabel* SearchLabel = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QTableView* LookupGrid = nullptr;
    QWidget* LookupBottomPanel = nullptr;
    QLabel* RecordInfoLabel = nullptr;
    QPushButton* DelPatient = nullptr;
    QPushButton* OpenPat = nullptr;
    QPushButton* BtnImportINI = nullptr;
    QLineEdit* PathEdit = nullptr;
    QPushButton* DataPathBrowseButton = nullptr;
    DatabaseSettingEdit* DBPath = nullptr;
    QPushButton* DatabaseBrowseButton = nullptr;
    QPushButton* OptionSave = nullptr;
    QLabel* ConfigGuide = nullptr; // what to do first on the Config page, while something is missing
    QCheckBox* AutoID = nullptr;
    QWidget* AutoNPanel = nullptr;
    QLineEdit* dbedFormID = nullptr;
    QLineEdit* CurrID = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPlainTextEdit* PracticeContacts = nullptr;
    QLabel* PracticeLogo = nullptr;
    QScrollArea* MainToolbarScrollbox = nullptr;
    QToolBar* MainToolbar = nullptr;
    QToolButton* TBNewPat = nullptr;
    QToolButton* TBOpenPat = nullptr;
    QToolButton* TB3DModeling = nullptr;
    QToolButton* TBPhoto = nullptr;
    QToolButton* TBImport = nullptr;
    QToolButton* TBExport = nullptr;
    QToolButton* TBConfig = nullptr;

    // Toolbar and page actions.
    void TBNewPatClick();
    void TBOpenPatClick();
    void TB3DModelingClick();
    void TBImportClick();
    void TBExportClick();
    void TBConfigClick();
    void PageControl1Change();
    void LookupGridDblClick();
    void LookupGridTitleClick(int column);
    void SearchEditChange();
    void SaveBtnClick();
    void DelPatientClick();
    void OptionSaveClick();
    void DataPathBrowseButtonClick();
    void DatabaseBrowseButtonClick();
    void CheckBox1Click();
    void FormActivate();
    void ApplicationEventsActivate();

    // The patient record and list.
    void RefreshPatientLookup(const std::vector<std::string>* orderBy);
    void OpenPatientRecord(const long long* key);
    bool SavePatient();
    bool EnsureCurrentPatient();
    void ProcessRegistryCommand();
    bool InfoOpen() const { return FInfoOpen; }
    const PatientRecord& CurrentRecord() const { return FRecord; }
    int CurrentListRow() const;
    void SetCurrentListRow(int row);
    PatientListModel* ListModel() const { return FListModel; }
    PatientDatabase* Store() const { return FStore.get(); }

    // Patient folders, 3D start, import and export.
    std::string DataPath() const;
    std::string WritePatientFolderInfo();
    void Open3DModels();
    void ExportSelectedPatient();
    std::set<std::string> GetSelectedPatientIDs();
    static std::string FindImportPatientDirectory(void* userData, std::string directory);
    static std::string PrepareImportPatientDirectory(void* userData, std::string directory);
    // ImportFiles with the two callbacks above; each archive goes to the
    // folder its patient ID names (ArchiveImportTarget.cpp).
    void ImportArchivesAndModels(const std::set<std::string>& files, bool allowModels);
    // The folder name that an archive's patient id takes: the stored ID's
    // folder when rows (its record) holds one row, else the ID's own.
    std::string ArchivePatientFolderName(const std::string& id, const platform::DbResult& rows) const;
    // Imports one file as a patient archive (command line, command channel).
    void ImportPatientArchive(const std::string& path);
    // Whether the person changed the open record: its controls no longer hold
    // what it was opened with. An untouched record is not saved before an
    // archive import, so that it stands in no archive's way.
    bool IsRecordEdited() const;

    // Leaving the ID box: the ID change with its folder; false when the
    // typed ID was refused (the box says why).
    void IDEnter();
    bool IDExit();
    // The ID change past its checks (PatientIdChange.cpp): the folder, its
    // "File.INI" and the record change together; false when refused or
    // failed (the box says why), everything then as before.
    bool ChangePatientId(const std::string& oldId, const std::string& newId);
    // The key of a patient other than the open one whose ID is id in any
    // letter case (as the database keeps IDs apart), else 0.
    long long OtherPatientWithId(const std::string& id);
    // Whether the open record's row is stored as it was read here (not
    // changed or deleted on another workstation since).
    bool StoredRecordAsRead();
    // Before vld moves the folder of id: the folder locked against the 3D
    // program; false with a box (ending with refusal) while the 3D program
    // has the patient open.
    bool LockPatientFolderForChange(const std::string& id, const std::string& refusal,
                                    std::unique_ptr<PatientFolderLock>& lock);
    // The delete's folder (PatientDelete.cpp): moved into "Deleted Patients"
    // with a note that the record's deletion settles; false with a box when
    // the patient may not or cannot be deleted. moved tells whether a folder went.
    bool BackUpDeletedPatientFolder(long long key, const std::string& id, std::unique_ptr<PatientFolderLock>& lock,
                                    bool& moved);
    // Finishes or undoes the folder moves a killed vld left in the data path,
    // asking the database whether their record's change was made.
    void RecoverPatientFolderChanges();
    // Settles what is left of earlier changes of the patient id's folder;
    // when that cannot be done now, shows why and returns false: nothing may
    // write that folder or make one in its place.
    bool SettlePatientFolderFor(const std::string& id);
    // Blanks at either end of the ID box are dropped (PatientIdBox.cpp).
    void TrimIdBox();
    // Before a save: an ID typed into the box and not yet left is taken as
    // leaving the box takes it (its folder moves with it), and the box's
    // blanks are dropped; false when the typed ID was refused.
    bool CommitTypedId();
    // The ID whose folder is the open record's own: the one it is stored
    // under; "" for a record never saved, which owns no folder.
    std::string IdOwningFolder();
    // The ID the open record holds already, as it was opened ("" for a new
    // patient): kept as it is, while a change of ID follows the whole rule.
    std::string HeldPatientId() const;

    // Before a new patient is saved under a typed ID (NewPatientFolder.cpp):
    // true when no folder of that ID (in any letter case) is in the data
    // path, or the person, asked with No as the default, wants the new
    // patient to take the one there.
    bool ConfirmFolderOfNewPatient(const std::string& id);
    // Before an archive's patient is recorded for a folder already in the
    // data path that no record names: asks, No as the default; No throws
    // zelutil::CanceledException (the person's choice: a cancelled row).
    // Asked once for the archive unpacked into source.
    void ConfirmFolderOfImportedPatient(const std::string& source, const std::string& folder, const std::string& id,
                                        const TPatientINI& archive);
    // The same question as soon as the import finds the archive's folder,
    // before it asks about that folder's series; not when a record names
    // the ID (or the database cannot tell now: the record step says why).
    void ConfirmUnrecordedFolderOfArchive(const std::string& source, const std::string& folder,
                                          const std::string& id);
    // Makes the folder of an archive's patient when there is none, and hands
    // the patient's record to the merge into it, which writes it with its
    // change (ImportedPatientRecord.h); once that is on disk the row is
    // saved and opened.
    void PrepareImportedRecord(const std::string& folder, const std::string& id);
    void FinishImportedRecord(const std::string& folder, const std::string& id);

    // Before the open record is left (UnsavedChanges.cpp): when it was typed
    // into, asks whether to save it. True when the caller may go on (saved,
    // discarded, or nothing typed); false to stay with the typing on screen.
    bool AskToSaveChanges();
    // The session's end (SessionEnd.cpp), one step a timer tick: from now on
    // no box is shown, an open dialog is closed as Cancel closes it, and once
    // none is open the window closes.
    void EndSessionStep();
    // Saves the open record when it was typed into, without a question; what
    // cannot be saved so is kept in a file that the next start shows.
    void KeepTypingAtSessionEnd();
    // The first activation shows where typing kept at a session's end is.
    void ShowKeptTyping();
    // What the start has to tell (StartNotices.cpp), shown at the first
    // activation over the window, before the typing kept at the last
    // session's end.
    void KeepStartNotice(const std::string& text, MessageBoxIcon icon);
    // A change cut off by a kill that the start finished (information) or
    // undid or could not settle (warning): a box, and a line in the log.
    void KeepSettledChangeNotice(const std::string& text, bool finished);
    void ShowStartNotices();
    // Asks a Yes/No question; once the session is ending nobody is asked:
    // the answer is No, and reason, the same in plain words, is why the
    // typing was kept rather than saved.
    MessageBoxResult AskUnlessSessionEnds(const std::string& question, const std::string& reason,
                                          MessageBoxDefaultButton defaultButton);
    // True when the record of key is open with typed changes.
    bool IsOpenWithChanges(long long key) const;
    // Opens the patient of a list row (DeletedElsewhere.cpp); one deleted on
    // another workstation meanwhile is said so and the list refreshed: false.
    bool OpenListedPatient(int row);
    void PathEditExit(QLineEdit* edit);

    // The Config page and "CX.ini" (ConfigPage.cpp, ConfigSave.cpp).
    // "CX.ini" as it is now (another program may have changed it): the data
    // path in use, and the boxes of the Config page that the person has not
    // typed into. A file that cannot be read changes nothing.
    void ReadSavedSettings();
    // Whether the Config page holds typing that was not saved.
    bool IsConfigEdited() const;
    // Saves what the person changed on the Config page; what was not touched
    // stays as "CX.ini" holds it now. False (with a box saying why) when
    // nothing was saved.
    bool SaveSettings();
    // Before the window closes: when the Config page holds unsaved typing,
    // asks whether to save it. True when the window may close.
    bool AskToSaveSettings();
    // The session's end: unsaved Config typing is not saved; what was typed
    // (never a password) is kept in a file that the next start names.
    void KeepSettingsAtSessionEnd();
    // Why no patient can be typed while no database is open, in plain words.
    std::string NoDatabaseLine() const;
    // The Config page's current number; a server that refuses the password
    // now is said once for the database open, with where the password came
    // from and what to do.
    void ShowCurrentNumber();
    // A database server that refused the password during the session
    // (PasswordRefusal.cpp): the first refusal for the database in use says
    // where the password came from and what to do, later ones say briefly
    // that it still refuses.
    void SayPasswordRefused(const platform::EDatabasePasswordRefused& e);
    std::string PasswordRefusalText(const platform::EDatabasePasswordRefused& e) const;
    std::string PasswordRefusedAgainText() const;
    void CurrIDEnter();
    void CurrIDExit();

    // The Info page's validation and the capitalising of names.
    void RequiredFieldChange(QWidget* sender);
    void CapitalizeWords(QWidget* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildInfoPage();
    void BuildLookupPage();
    void BuildConfigPage();
    void BuildToolbar();
    void ConfigureDatabase();
    std::unique_ptr<PatientDatabase> OpenDatabase(const std::string& setting);
    void UseDatabase(std::unique_ptr<PatientDatabase> store, const std::string& setting);
    void ShowDatabaseHint(const std::string& setting);
    // The Config page's saved settings (ConfigPage.cpp): the data path in
    // use, and the database address shown without its password.
    void KeepSavedDataPath(const std::string& dataPath);
    void ShowSavedDatabase(const std::string& setting);
    // The start's reading of "CX.ini" into the Config page; an unreadable
    // file is said at the first activation.
    void ShowSettingsAtStart();
    // Fills the boxes the person has not typed into from settings.
    void FillUntouchedBoxes(const SharedSettings& settings);
    void ShowConfigGuide();
    bool DataPathTyped() const;
    bool DatabaseTyped() const;
    // A server setting as "CX.ini" keeps it: its password stored in the
    // password file the database library reads, and the server found to take
    // it from there; the setting without it. Throws vcl::Exception saying
    // why it could not be kept so.
    static std::string KeepServerPassword(const std::string& setting);
    // A setting read from "CX.ini" that still holds a password: the password
    // moved out as KeepServerPassword does, and "CX.ini" rewritten. The
    // setting to use (as it was when that cannot be done now). The move is
    // said at the first activation.
    std::string MoveServerPasswordOutOfSettings(const std::string& setting);
    // The database setting the box stands for: the saved one while the box
    // shows it (its password hidden), else the box's text.
    std::string DatabaseSettingInBox() const;
    // The list's look (PatientListLook.cpp): the ID column as wide as the
    // longest ID, and the titles bold in the grid's font.
    void FitIdColumn();
    void SetListTitleFont();
    // A database setting as it is compared and saved: a server URI, or an absolute folder ending in "/".
    static std::string DatabaseSettingOf(const std::string& text);
    void ShowPage(QWidget* page, bool runChange);
    void LoadRecordIntoControls();
    void UpdateRecordInfoLabel();
    void ShowError(const std::string& text);
    // A save refused because another workstation saved the patient since it
    // was opened here: says so, keeps what was typed, offers to reload.
    void RecordChangedElsewhere();
    // A save of a record whose row another workstation deleted: asks whether
    // to save it as a new patient; true (the record then has no key) if so.
    bool RecordDeletedElsewhere();
    // The ID the open record is stored under now (another workstation may
    // have changed it), else the one it was opened with: never an ID only
    // typed here.
    std::string StoredPatientId();
    // Reads the open record again when nothing was typed into it, so that a
    // save starts from what is stored now; false when it is not to be saved.
    bool RefreshUntouchedRecord();
    void MainToolbarScrollboxResize();
    void FitToolbarCaptions();
    void FormCloseQuery();
    bool RequireStore();
    // Removes the placeholder rows that programs which ended left behind.
    void RemoveAbandonedPlaceholders();
    // Removes this window's placeholder rows, all but kept (a key, or 0):
    // a new patient left unsaved leaves no row behind.
    void DropUnusedPlaceholders(long long kept);
    AutoIdSettings CurrentAutoIdSettings() const;
    std::string PatientDirectory() const;

    std::unique_ptr<PatientDatabase> FStore;
    std::string FDatabaseSetting; // the setting FStore was opened from
    std::string FSavedDataPath;   // "DataPath" as saved
    bool FSaveRefusedElsewhere = false; // the last save met another workstation's save or deletion
    std::set<std::string> FFoldersTakenForArchives; // "source\nfolder" the person let an archive take
    bool FImportSaveAnswered = false;   // a model import's first callback met it, and the person answered
    std::string FSavedDatabase;   // "DataBase" as saved
    SharedSettings FShownSettings; // "CX.ini" as the Config page's boxes were last filled from it
    std::string FSettingsStamp;    // "CX.ini"'s stamp when it was last read
    std::string FSettingsProblem;  // why "CX.ini" could not be read, while it cannot
    std::string FPasswordAskedBy;  // the server that asks for its password, while vld waits for it
    const PatientDatabase* FPasswordRefusalSaid = nullptr; // the database whose refusal was said
    PatientRecord FRecord;
    bool FInfoOpen = false;
    bool FLoadingRecord = false;
    DataControlList FDataControls;
    std::vector<std::string> FOpenedTexts; // the bound controls' texts as the record was opened
    PatientListModel* FListModel = nullptr;
    std::set<long long> FCreatedPlaceholders;
    std::unique_ptr<platform::LocalWindowServer> FWindowServer;
    int FCloseTimer = 0;

    bool FCommandChannelArmed = false;
    bool FFirstActivationPending = true;
    int FPlacementWaits = 0; // times the first activation waited for the window to be in place
    std::vector<std::pair<std::string, MessageBoxIcon>> FStartNotices;
    bool FFirstShowSeen = false;
    std::string FImportPath;
    std::string FSearchField = "LName";
    std::vector<std::string> FOrderBy;
    std::string FStarText;
    std::string FIDBeforeEdit;
    std::unique_ptr<SessionPrivateFolder> FPrivateDirectory;
    bool FNewRecord = false;
    bool FCapitalizing = false;
    std::string FCurrIDRemembered;
    bool FClosed = false;

protected:
    void timerEvent(QTimerEvent* event) override;
};

// Asks every live TAppCX to close (a termination signal's handler).
void RequestPatientWindowClose();

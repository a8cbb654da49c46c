#pragma once
// TAPPCalyxa3D: the main window of the 3D program. Its view area holds the
// view windows of the open patient's session (TPatData); a tool bar above
// carries the program's commands and a narrow panel at the left the camera,
// half-cut, model, layout and grid buttons. It loads the patient, reloads
// it after an import, a series choice, a change made in the Tools window or
// a reload request of the patient information program, imports dropped
// files and writes an archive session back when it closes.
#include <memory>
#include <set>
#include <string>

#include <QMainWindow>

#include "MainButtonModel.h"
#include "patientstore/TempDirectory.h"
#include "platform/DateTime.h"
#include "session3d/SessionMainWindow.h"

class GenericDropTarget;
class PatientFolderLock;
class QFrame;
class QGroupBox;
class QScrollArea;
class QToolButton;
class TChild3D1;
class TNewPatientActionDialog;
class TPatData;
namespace CX3D {
class PatientDirectoryHandle;
}
namespace zelutil {
class ProgressCallback;
}

class TAPPCalyxa3D : public QMainWindow, public SessionMainWindowInterface {
    Q_OBJECT
public:
    explicit TAPPCalyxa3D(QWidget* owner = nullptr);
    ~TAPPCalyxa3D() override;

    // Adopts the session's patient directory and loads the patient.
    void OpenPatientSession(std::unique_ptr<CX3D::PatientDirectoryHandle> handle,
                            zelutil::ProgressCallback* progress);
    // seriesDate 1 asks for the newest series. Reports 0 to 1, never cancelable.
    void LoadPatient(const std::string& patientDirectory, platform::TDateTime seriesDate,
                     zelutil::ProgressCallback* progress);
    // LoadPatient under the progress window "Loading patient...". A failure is
    // shown and leaves the window without a session; true when it loaded.
    bool ReloadPatient(const std::string& patientDirectory, platform::TDateTime seriesDate);
    void ApplyViewSettings();
    void ApplyModelMaterial();
    void UpdateModelVisibility();

    // Activation: the first one offers the new-patient dialog; every one lets
    // the next idle moment look for a reload request.
    void OnMainWindowActivated();
    void ProcessReloadCommand();
    void OfferNewPatientAction();
    void ImportPendingDrops();
    // A plain patient folder that is gone (deleted or renamed by the patient
    // information program): says so once and closes the session, so that
    // nothing is written back into it. True when the session is (now) gone.
    bool PatientFolderGone();

    // The commands.
    void NewPatient1Click();
    void BtnLoadPatClick();
    void BtnSeriesClick();
    void ToolButton5Click();
    void StepValue1Click();
    void BtnAboutClick();
    void PrintPopupMenuBtnClick();
    void CameraClick(int preset);
    void BtnLeftHalfClick();
    void BtnShowHalfToolClick();
    void BtnUpperLowerClick(bool upper);
    void LayoutClick(int button);
    void GridClick(int tag);
    void FormResize();

    // The session's view of the window.
    TPatData* CurrentPatData() const override { return PatData; }
    QWidget* ViewArea() const override;
    bool ShowPostMaxChecked() const override { return false; }
    bool ShowPostManChecked() const override { return false; }
    bool ShowGenioplastyChecked() const override { return false; }
    bool ShowXRayFlat() const override { return true; }
    bool ShowDistanceChecked() const override { return false; }

    const MainButtonModel& Buttons() const { return *ButtonState; }
    CX3D::PatientDirectoryHandle* GetPatientDirectory() const { return PatientDirectory.get(); }
    const std::string& GetDropFolder() const { return DropFolderPath; }
    const std::set<std::string>& GetPendingDrops() const { return PendingDrops; }
    bool IsFirstActivationPending() const { return FirstActivation; }

    // The import callbacks, with the window as user data.
    static std::string SessionPatientDirectory(void* window, std::string source);
    // The session's directory for an archive (asked first when it holds
    // another patient; No cancels the archive) or, with "", for model files.
    static std::string SessionPatientForArchive(void* window, std::string source);
    static void ReloadAfterImport(void* window);

    // The visible controls, named as the form names them.
    QWidget* Panel2 = nullptr;
    QScrollArea* MainToolbarScrollbox = nullptr;
    QWidget* MainToolbar = nullptr;
    QToolButton* BtnNewPat = nullptr;
    QToolButton* BtnLoadPat = nullptr;
    QToolButton* BtnSeries = nullptr;
    QToolButton* ToolButton5 = nullptr;
    QToolButton* BtnConfig = nullptr;
    QToolButton* PrintPopupMenuBtn = nullptr;
    QToolButton* BtnAbout = nullptr;
    QWidget* Panel1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* tbEdit = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QToolButton* CameraButtons[CameraPresetCount] = {};
    QToolButton* BtnLeftHalf = nullptr;
    QToolButton* BtnShowHalfTool = nullptr;
    QToolButton* BtnUpper = nullptr;
    QToolButton* BtnLower = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QToolButton* LayoutButtonWidgets[LayoutButtonCount] = {};
    QToolButton* BtnToggleBlackGrid = nullptr;
    QToolButton* BtnToggleWhiteGrid = nullptr;
    QToolButton* BtnDivineGrid = nullptr;
    QToolButton* BtnVLDMG = nullptr;
    QWidget* ClientArea = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SessionActions;

    void BuildControls();
    void InstallDropTarget();
    QToolButton* AddToolbarButton(const char* name, const char* caption, void (TAPPCalyxa3D::*handler)());
    void ConnectAction(QToolButton* button, std::function<void()> action);
    void SyncButtons();
    void EnableForSeries(bool onlyFaceScans);
    void Activated();
    std::string SessionDirectory() const;
    // The series a reload shows: the one shown, or the newest when none was
    // (a patient without series may have one now).
    platform::TDateTime ReloadSeriesDate() const;
    void ImportIntoSession(const std::set<std::string>& files);
    bool SaveArchiveChanges();

    bool FirstActivation = true;
    std::unique_ptr<GenericDropTarget> DropTarget;
    std::set<std::string> PendingDrops;
    // The extracted archives of another patient that the person let into
    // the open one in the import under way (asked once each).
    std::set<std::string> OtherPatientArchivesTaken;
    TempDirectory DropFolder;
    std::string DropFolderPath;
    bool ActivatedSinceIdle = false;
    TNewPatientActionDialog* NewPatientDialog = nullptr;
    std::unique_ptr<CX3D::PatientDirectoryHandle> PatientDirectory;
    // Held while a plain patient folder is open: the patient information
    // program then neither deletes nor renames it.
    std::unique_ptr<PatientFolderLock> FolderInUse;
    TPatData* PatData = nullptr;
    std::unique_ptr<SessionActions> Actions;
    std::unique_ptr<MainButtonModel> ButtonState;
    bool Closing = false;
};

// The form variable of the main window; null while there is none.
extern TAPPCalyxa3D* APPCalyxa3D;

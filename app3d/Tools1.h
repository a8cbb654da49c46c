#pragma once
// TTools: the maintenance window for the series of any patient directory in
// the data path. It swaps (and turns) the upper and lower models of a
// series, moves, renames or re-dates a series, exports a patient and imports
// archives and model files, also dropped on the window. When a command
// touched the open patient, IsPatientChanged tells the main window to reload.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "general/ZELForm.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/TempDirectory.h"
#include "platform/DateTime.h"

class PendingFileDrops;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QVTKOpenGLNativeWidget;
class QWidget;
class vtkRenderer;

class TTools : public TZELForm {
    Q_OBJECT
public:
    // Throws vcl::Exception "Can't get data path." when no data path can be had.
    TTools(QWidget* owner, const std::string& patientID, double lightIntensity);
    ~TTools() override;

    bool IsPatientChanged() const { return PatientChanged; }

    // Set by the main window: when a command finds that the open patient's
    // folder went (deleted or renamed in the patient information program),
    // it says so and closes the models; true when the folder was gone.
    std::function<bool()> OpenPatientGone;

    // The controls, named as the form names them.
    QWidget* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* SwapUL = nullptr;
    QCheckBox* Rotate180 = nullptr;
    QPushButton* ChangeSeriesDate = nullptr;
    QPushButton* MoveTo = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* BtnExportIDB = nullptr;
    QPushButton* BtnExportAligned = nullptr;
    QPushButton* CaseCourierUploadsButton = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QWidget* Panel2 = nullptr;
    QVTKOpenGLNativeWidget* vtkWindow1 = nullptr;
    QWidget* Panel3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // The handlers (each runs as one user action: an error is shown and the
    // window goes on).
    void SwapULClick();
    void MoveToClick();
    void ChangeSeriesDateClick();
    void ExportButtonClick();
    void ImportButtonClick();
    void ListBox1Click();
    void ListBox2Click();
    void vtkWindow1DblClick();

    void SelectPatient(const std::string& id);
    void SelectPatientAt(int row);
    void ShowSelectedSeries();
    void ImportPendingFiles();

    // What the window works on (read by tests and the main window).
    const std::string& GetPatientDirectory() const { return PatientDirectory; }
    const std::string& GetDataPath() const { return DataPath; }
    const std::vector<SeriesInfo>& GetSeriesRows() const { return SeriesRows; }
    const std::string& GetShownModelFile(int entry) const { return ShownModelFiles[entry]; }
    vtkRenderer* PreviewRenderer() const;

    // The import callbacks, with the window as user data.
    static std::string FindArchivePatientDirectory(void* window, std::string source);
    static std::string GetArchiveTargetDirectory(void* window, std::string source);
    static void RefreshAfterImport(void* window);

    // The scaling, then the sizes taken from the font on the screen.
    void ChangeScale(int M, int D) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillPatientList();
    void LoadSeriesPreview(platform::TDateTime date);
    void ResetPreviewCamera();
    void EmptyPreview();
    void RunImport(const std::set<std::string>& files);
    void RefillPatientList();
    bool SelectedPatientGone();
    // went: the move found the folder missing, though it may be back by now.
    bool DestinationGone(const std::string& destination, const SeriesInfo& series, bool went = false);
    bool SelectedIsOpenPatient() const;
    std::string SelectedId() const;
    const SeriesInfo* SelectedSeries() const;
    void Connect(QPushButton* button, void (TTools::*handler)());

    std::string PatientDirectory;
    std::string DataPath;
    std::string ShownModelFiles[3];
    std::string MainModelFiles[3];
    std::vector<SeriesInfo> SeriesRows;
    bool PatientChanged = false;
    std::string PatientID;
    TempDirectory WorkDirectory;
    std::unique_ptr<PendingFileDrops> Drops;
};

extern const char* const SwapConfirmationText;

#pragma once
// "Import Series": the user says which model is the upper and which the lower
// model; the role button pressed on the last row asks for the series name and
// date and saves the new series under the progress window.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RoleAssignment.h"
#include "SaveImportedSeries.h"
#include "general/ZELForm.h"

// Said when the save is asked for while no row is an upper or lower model.
extern const char* const NothingToImportText;

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QVTKOpenGLNativeWidget;

class TImportGenericModelSeriesDialog : public TZELForm {
    Q_OBJECT
public:
    using ListEntry = RoleListEntry;

    TImportGenericModelSeriesDialog(QWidget* owner, const std::string& patientDirectory,
                                    const std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>>& models,
                                    const std::vector<vtkSmartPointer<vtkImageData>>& textures,
                                    const std::vector<SegmentMeshMap>& segments);

    void RefreshRoleList();
    void AssignObjectRole(ImportObjectType role);
    // Names and dates the series in "Save New Scan" and saves the rows with
    // the roles they hold; the dialog closes once the series is saved.
    // When it is not (the series not named, the save cancelled, Abort at the
    // integrity question), "Save New Scan..." stays for another try.
    void SaveSeries();
    void ChangeScale(int M, int D) override;

    const std::vector<ListEntry>& Rows() const { return FRows; }
    // The coordinate system the save uses (the hidden box's selection).
    ExternalCoordinateSystem ChosenCoordinateSystem() const;

    QLabel* PatientInfoLabel = nullptr;
    QLabel* SelectedFile = nullptr;
    QListWidget* FilesList = nullptr;
    QVTKOpenGLNativeWidget* Preview = nullptr;
    QLabel* DirectionsLabel = nullptr;
    QPushButton* UpperModelButton = nullptr;
    QPushButton* LowerModelButton = nullptr;
    QPushButton* IgnoreButton = nullptr;
    QLabel* CoordinateSystemLabel = nullptr;
    QComboBox* CoordinateSystemBox = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SaveButton = nullptr; // shown once a save did not end with a series
    QPushButton* COBiteRegistrationButton = nullptr;
    QPushButton* CRBiteRegistrationButton = nullptr;
    QPushButton* COModelsButton = nullptr;
    QPushButton* FaceRLButton = nullptr;
    QPushButton* FaceBSButton = nullptr;
    QPushButton* FaceLRButton = nullptr;
    QLabel* SegmentationDirections = nullptr;

public slots:
    void FilesListClick();
    void UpperModelButtonClick();
    void LowerModelButtonClick();
    void IgnoreButtonClick();

private:
    std::vector<ListEntry> FRows;
    // The name and date last typed in "Save New Scan", shown again when it
    // comes back after Cancel or an unfinished save.
    std::optional<SeriesInfo> FTypedSeries;
    std::string FPatientDirectory;
    std::map<int, ExternalCoordinateSystem> FCoordinateSystems;
};

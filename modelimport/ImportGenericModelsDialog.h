#pragma once
// "Import Models": the scan files a user picked or dropped, one row per
// object with a check box and a tooth segment type, a preview of the selected
// object (and its group), and the way on to the role dialog that saves the
// checked objects as a new series.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImportObjectList.h"
#include "general/ZELForm.h"

class GenericDropTarget;
class PendingFileDrops;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVTKOpenGLNativeWidget;
class TempDirectory;

class TImportGenericModelsDialog : public TZELForm {
    Q_OBJECT
public:
    using ListEntry = ImportListEntry;

    TImportGenericModelsDialog(QWidget* owner, const std::string& patientDirectory,
                               const std::set<std::string>& files);
    ~TImportGenericModelsDialog() override;

    // Reads the files under the progress window "Opening files..." and adds their rows.
    void OpenModelFiles(const std::set<std::string>& files);
    void RefreshList();
    std::vector<ListEntry> GetCheckedEntries() const { return FObjects.GetCheckedEntries(); }
    // Hands the rows to the role dialog (a group's objects joined first,
    // under the progress window "Joining objects...", where Cancel leaves
    // everything as it was); removes them when it saved a series.
    void ImportEntries(const std::vector<ListEntry>& checked);
    // The files dropped and waiting for their import; dropped while a window
    // of this dialog was up, they are discarded.
    void ImportPendingFiles();
    bool AcceptsFiles() const;
    // A mouse press on the list row: takes the row's check box state over.
    void FilesListMouseDown(int row);
    int SelectedRow() const;
    void SelectRow(int row);

    ImportObjectList& Objects() { return FObjects; }
    std::vector<ListEntry>& Entries() { return FObjects.Entries; }
    const std::string& PatientDirectory() const { return FPatientDirectory; }
    PendingFileDrops& Drops() { return *FDrops; }

    QLabel* PatientInfoLabel = nullptr;
    QLabel* DirectionsLabel = nullptr;
    QTreeWidget* FilesList = nullptr;
    QComboBox* SegmentTypeComboBox = nullptr;
    QVTKOpenGLNativeWidget* Preview = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* CancelButton = nullptr;

    bool Imported = false;

public slots:
    void AddButtonClick();
    void ImportButtonClick();
    void SegmentTypeComboBoxChange();
    void FilesListSelectItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceSegmentComboBox();

    std::string FPatientDirectory;
    ImportObjectList FObjects;
    std::unique_ptr<TempDirectory> FDropDirectory;
    std::unique_ptr<PendingFileDrops> FDrops;
    bool FRefreshing = false;
};

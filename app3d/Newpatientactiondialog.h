#pragma once
// "New Patient": offered for a patient without 3D models; asks where the
// models are to come from and takes dropped model files and archives.
#include <memory>
#include <set>
#include <string>

#include "general/ZELForm.h"

class GenericDropTarget;
class QLabel;
class QMimeData;
class QPushButton;

class TNewPatientActionDialog : public TZELForm {
    Q_OBJECT
public:
    // dropDirectory: where dropped virtual files (contents without a path) are written.
    TNewPatientActionDialog(QWidget* owner, const std::string& dropDirectory);
    ~TNewPatientActionDialog() override;

    std::string DropDirectory;
    bool ScanRequested = false;
    bool ImportRequested = false;
    std::set<std::string> DroppedFiles;

    QLabel* Label1 = nullptr;
    QPushButton* ScanButton = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* CancelButton = nullptr;

    GenericDropTarget* DropTarget() const { return FDropTarget.get(); }
    // The two drop callbacks, reachable by the main window's own drops too.
    bool AcceptsDrag(const QMimeData* data) const;
    void TakeDrop(const QMimeData* data);

public slots:
    void ScanButtonClick();
    void ImportButtonClick();

private:
    std::unique_ptr<GenericDropTarget> FDropTarget;
};

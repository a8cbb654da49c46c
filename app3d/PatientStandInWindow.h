#pragma once
// A plain window that names the open patient and owns the session's handle;
// closing it writes a changed archive session back.
#include <memory>

#include "general/ZELForm.h"

class QLabel;
namespace CX3D {
class PatientDirectoryHandle;
}

class TPatientStandInWindow : public TZELForm {
    Q_OBJECT
public:
    TPatientStandInWindow();
    ~TPatientStandInWindow() override;

    // Adopts the handle and shows whose directory it is.
    void OpenPatient(std::unique_ptr<CX3D::PatientDirectoryHandle> handle);
    CX3D::PatientDirectoryHandle* PatientDirectory() const { return FPatientDirectory.get(); }

    QLabel* PatientLabel = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::unique_ptr<CX3D::PatientDirectoryHandle> FPatientDirectory;
    bool FClosed = false;
};

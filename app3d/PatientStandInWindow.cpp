/*
 * Shows a small, unscaled, centred window naming the open patient, and owns that patient's
 * directory handle. OpenPatient takes the handle and reads the display name from the directory's
 * patient INI data for the label and title. Closing the window passes the handle to
 * SavePatientChangesAtClose.
 */
#include "PatientStandInWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ArchiveWriteBack.h"
#include "PatientDirectoryHandle.h"
#include "Patini.h"
#include "general/Cx3dtavrimo.h"
#include "platform/Strings.h"

TPatientStandInWindow::TPatientStandInWindow() : TZELForm(nullptr)
{
    setObjectName("APPCalyxa3D");
    SetScaled(false);
    SetPosition(poScreenCenter);
    SetClientWidth(480);
    SetClientHeight(120);
    PatientLabel = new QLabel(this);
    PatientLabel->setObjectName("PatientLabel");
    PatientLabel->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PatientLabel);
    Loaded();
    setWindowTitle(platform::ToQString(GetProductDisplayName()));
}

TPatientStandInWindow::~TPatientStandInWindow() = default;

void TPatientStandInWindow::OpenPatient(std::unique_ptr<CX3D::PatientDirectoryHandle> handle)
{
    FPatientDirectory = std::move(handle);
    const TPatientINI ini(FPatientDirectory->DirectoryWithBackslash());
    const std::string name = ini.GetDisplayName();
    PatientLabel->setText(platform::ToQString("Patient: " + name));
    setWindowTitle(platform::ToQString(name + " - " + GetProductDisplayName()));
}

void TPatientStandInWindow::closeEvent(QCloseEvent* e)
{
    // FClosed makes the close-time save run at most once even if close events repeat; without a
    // handle nothing is passed on.
    if (!FClosed && FPatientDirectory) {
        FClosed = true;
        SavePatientChangesAtClose(*FPatientDirectory);
    }
    TZELForm::closeEvent(e);
}

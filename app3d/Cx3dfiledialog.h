#pragma once
// "Open Patient Archive": after an archive was extracted, the user chooses to
// just view its patient or to hand the archive to VLD for import.
#include <string>

#include "general/ZELForm.h"

class QFrame;
class QLabel;
class QPushButton;

class TCX3DFileDialog : public TZELForm {
    Q_OBJECT
public:
    // canImport: VLD is installed beside this program.
    TCX3DFileDialog(QWidget* owner, const std::string& patientDirectory, bool canImport);

    bool ViewRequested = false;
    bool ImportRequested = false;

    QLabel* PatientLabel = nullptr;
    QPushButton* ImportChartKeeperButton = nullptr;
    QLabel* ImportChartKeeperLabel = nullptr;
    QFrame* Spacer1 = nullptr;
    QPushButton* ImportDataPathButton = nullptr;
    QPushButton* ChooseDataPathButton = nullptr;
    QLabel* ImportDataPathLabel = nullptr;
    QFrame* Spacer2 = nullptr;
    QPushButton* ViewButton = nullptr;
    QLabel* ViewLabel = nullptr;

public slots:
    void ImportChartKeeperButtonClick();
    void ViewButtonClick();
    void ImportDataPathButtonClick() {}
    void ChooseDataPathButtonClick() {}
};

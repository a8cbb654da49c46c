#pragma once
// The question after a failed mesh integrity test: abort the save, or import
// the meshes as they are. Enter and Esc both answer Abort, so that no key
// imports damaged data by accident; closing the window cancels.
#include <string>

#include "SaveImportedSeries.h"
#include "general/ZELForm.h"

class QLabel;
class QPushButton;

class TMeshIntegrityErrorDialog : public TZELForm {
    Q_OBJECT
public:
    // Results: IntegrityRetry (Repair), IntegrityIgnore, IntegrityAbort,
    // IntegrityCancel (window closed).
    TMeshIntegrityErrorDialog(QWidget* owner, const std::string& message);

    // Puts the question modally and writes it, with the answer, to the
    // program's log: nobody imports damaged models without a record of it.
    int Ask();

    QLabel* ErrorLabel = nullptr;
    QLabel* iconImage = nullptr;
    QPushButton* RepairButton = nullptr;
    QPushButton* Cancel = nullptr; // captioned "Ignore"
    QPushButton* AbortButton = nullptr;

public slots:
    void reject() override;

private:
    std::string FMessage;
};

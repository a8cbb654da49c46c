#pragma once
// "Import Results": the archives of an archive import with their results.
#include "general/GlyphRescaling.h"
#include "general/ZELForm.h"
#include "patientstore/ImportReport.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class TImportErrorDialog : public TZELForm {
    Q_OBJECT
public:
    TImportErrorDialog(QWidget* owner, const ImportErrorList& rows);

    void FillList();
    void ChangeScale(int M, int D) override;

    QLabel* DirectionsLabel = nullptr;
    QTreeWidget* ErrorListView = nullptr;
    QLabel* WarningLabel = nullptr;
    QLabel* SuccessfulLabel = nullptr;
    QLabel* CanceledLabel = nullptr; // no row failed, some were canceled
    QCheckBox* HideSuccessful = nullptr;
    QPushButton* CloseButton = nullptr;
    TImageList ErrorImageList; // 0 a successful row, 1 a failed one, 2 a canceled one

public slots:
    void HideSuccessfulClick();

private:
    ImportErrorList FRows;
};

#pragma once
// TFmBasicInfo: the detail fields of a patient record (contact, history,
// notes, personal data, attending doctor, medical alerts, hobbies and the
// address frame). The frame has no behaviour of its own: its data controls
// are bound to the open record by the window that holds it.
#include <QFrame>
#include <memory>

#include "DataControls.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TFmAddress;

class TFmBasicInfo : public QFrame {
    Q_OBJECT
public:
    explicit TFmBasicInfo(QWidget* owner);
    ~TFmBasicInfo() override;

    QGroupBox* Phones = nullptr;
    QLineEdit* Home = nullptr;
    QLineEdit* Cell = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* Work = nullptr;
    QLineEdit* WorkExt = nullptr;
    QLineEdit* Pager = nullptr;
    TFmAddress* FmAddress2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* Title = nullptr;
    QComboBox* Sex = nullptr;
    QDateEdit* BDate = nullptr;
    QLabel* AgeLabel = nullptr;
    QComboBox* MaritalStatus = nullptr;
    QGroupBox* GroupBoxAttendingDoctor = nullptr;
    QComboBox* AttendingDoctor = nullptr;
    QGroupBox* grbxMiscStatus = nullptr;
    QDateEdit* Visit = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QDateEdit* Recall = nullptr;
    QComboBox* TxStatus = nullptr;
    QComboBox* RecallWhy = nullptr;
    QGroupBox* grbxMedicalAlert = nullptr;
    QTextEdit* MedicalAlert = nullptr;
    QComboBox* Med = nullptr;
    QGroupBox* grbxHobbies = nullptr;
    QTextEdit* Hobbies = nullptr;
    QComboBox* Hob = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QTextEdit* Comment = nullptr;
    QPushButton* btnAddDtnTime = nullptr;
    QGroupBox* picturePanel = nullptr;

    // The controls bound through BasicInfoDataSource (the address frame's
    // own controls not included).
    const DataControlList& BasicInfoDataSource() const { return FDataControls; }

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    DataControlList FDataControls;
};

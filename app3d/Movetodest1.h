#pragma once
// "Move Series": picks the patient directory of the data path that a series
// is moved into; a destination with a series of the same date is refused.
#include <string>

#include "SeriesInfo.h"
#include "general/ZELForm.h"

class QLabel;
class QListWidget;
class QPushButton;

// The refusal of a destination that has a series of the same date.
extern const char* const SameDateInDestinationText;

class TMoveToDest : public TZELForm {
    Q_OBJECT
public:
    TMoveToDest(QWidget* owner, const std::string& patientDirectory, const SeriesInfo& series,
                const std::string& dataPath);

    // The data path joined with the chosen folder; "" when none is chosen.
    std::string GetDestinationDirectory() const;

    QLabel* SeriesLabel = nullptr;
    QLabel* DirectionsLabel = nullptr;
    QListWidget* PatientIDList = nullptr;
    QPushButton* MoveButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void PatientIDListClick();
    void MoveButtonClick();

private:
    SeriesInfo FSeries;
    std::string FDataPath;
};

#pragma once
// "Import Series": which series of an unpacked patient archive to take over,
// whether the patient ID becomes the archive's file name, and whether these
// settings hold for the remaining archives. On Import it asks before series
// of the same day are replaced in the receiving patient directory and when
// the archive's patient differs from that patient.
#include <set>
#include <string>
#include <vector>

#include "general/ZELForm.h"
#include "patientstore/ImportReport.h"
#include "patientstore/SeriesInfo.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class TImportSeriesDialog : public TZELForm {
    Q_OBJECT
public:
    // Throws vcl::Exception when the source holds no "File.ini".
    TImportSeriesDialog(QWidget* owner, const std::string& sourceDirectory, const std::string& fileName,
                        PatientInfoCallback callback, void* userData);

    // Writes the chosen ID into the source's "File.INI"; the checked series.
    SeriesInfoSet GetSelectedSeries();

    const std::string& ChosenID() const { return FChosenID; }
    const std::vector<SeriesInfo>& Series() const { return FSeries; }

    QLabel* PatientLabel = nullptr;
    QLabel* ChooseSeriesLabel = nullptr;
    QListWidget* SeriesList = nullptr;
    QLabel* DescriptionLabel = nullptr;
    QCheckBox* UseFileNameAsID = nullptr;
    QCheckBox* ImportAllSeries = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void UseFileNameAsIDClick();
    void ImportAllSeriesClick();
    void ImportButtonClick();

private:
    std::string FSourceDirectory;
    std::string FFileName;
    std::string FOriginalID;
    std::string FChosenID;
    PatientInfoCallback FCallback;
    void* FUserData;
    std::vector<SeriesInfo> FSeries;
};

// "Different Patient Information": confirms an import whose patient data
// differ from those of the receiving patient. Accepted means continue.
class TPatientMismatchDialog : public TZELForm {
    Q_OBJECT
public:
    TPatientMismatchDialog(QWidget* owner, const std::string& newPatientDirectory,
                           const std::string& existingPatientDirectory);

    QLabel* DescriptionLabel = nullptr;
    QLabel* SourcePatientLabel = nullptr;
    QLabel* DestinationPatientLabel = nullptr;
    QPushButton* ContinueButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

// Runs the mismatch dialog modally; tests replace it (null restores it).
using PatientMismatchRunner = int (*)(TPatientMismatchDialog& dialog);
PatientMismatchRunner SetPatientMismatchRunner(PatientMismatchRunner runner);

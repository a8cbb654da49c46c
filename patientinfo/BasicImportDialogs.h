#pragma once
// Import dialogs for a build without the model-import dialogs: every series
// of an archive is taken under the archive's own ID, the outcome is shown in
// a message box, and model files are refused with a message. Installed at
// start only when no other dialogs are installed.
#include "patientstore/ImportDialogs.h"

class BasicImportDialogs : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                             PatientInfoCallback patientInfo, void* userData, bool show, bool& useFileNameAsId,
                             bool& importAllSeries, std::set<platform::TDateTime>& dates) override;
    void ShowImportResult(const ImportErrorList& rows) override;
    bool ImportGenericModels(const std::string& targetDirectory, const std::set<std::string>& modelFiles) override;
};

// Installs BasicImportDialogs when no dialogs are installed.
void InstallBasicImportDialogsWhenNone();

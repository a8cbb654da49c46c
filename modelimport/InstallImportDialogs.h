#pragma once
// The programs call InstallImportDialogs once at start-up, so that the
// patient store's Import command shows the real import dialogs.
#include <memory>
#include <set>
#include <string>

#include "patientstore/ImportDialogs.h"

class ModelImportDialogs : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                             PatientInfoCallback patientInfo, void* userData, bool show, bool& useFileNameAsId,
                             bool& importAllSeries, std::set<platform::TDateTime>& dates) override;
    void ShowImportResult(const ImportErrorList& rows) override;
    bool ImportGenericModels(const std::string& targetDirectory, const std::set<std::string>& modelFiles) override;
    ArchiveIntegrityAnswer AskArchiveIntegrity(const std::string& finding) override;
};

// Installs ModelImportDialogs as the store's import dialogs.
void InstallImportDialogs();

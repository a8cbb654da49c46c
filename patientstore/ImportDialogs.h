#pragma once
// The dialogs of the model-import subsystem that the import entry shows. They
// live in a higher layer, which installs its implementation here at start-up;
// the store reaches them only through this interface.
#include <memory>
#include <set>
#include <string>

#include "ImportReport.h"
#include "platform/DateTime.h"

// The answers to the question after an archive's model failed the integrity
// tests: Abort (also Enter and Esc), Ignore (import the archive as it is) and
// Cancel (the question's window was closed).
enum class ArchiveIntegrityAnswer { Abort, Ignore, Cancel };

class ImportDialogs {
public:
    virtual ~ImportDialogs() = default;

    // The series dialog (TImportSeriesDialog) of one unpacked archive, owned
    // by the active form.
    // useFileNameAsId and importAllSeries come in as the carried choices (set
    // on the dialog's check boxes through their click handlers) and go out as
    // the check boxes' states. With show false the dialog is not shown and its
    // settings stand. Returns false when a shown dialog was not confirmed;
    // otherwise dates holds the chosen series (the dialog has written the
    // chosen ID into the unpacked "File.INI").
    virtual bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                                     PatientInfoCallback patientInfo, void* userData, bool show,
                                     bool& useFileNameAsId, bool& importAllSeries,
                                     std::set<platform::TDateTime>& dates) = 0;
    // The modal import-result dialog (TImportErrorDialog) with the rows, owned
    // by the active form (without one: explicit pop-up mode, no pop-up parent).
    virtual void ShowImportResult(const ImportErrorList& rows) = 0;
    // The modal generic model import dialog (TImportGenericModelsDialog) on
    // the directory and the model files, owned by the active form; true when
    // it imported anything. Not shown when none of the files gave an object.
    virtual bool ImportGenericModels(const std::string& targetDirectory, const std::set<std::string>& modelFiles) = 0;
    // The integrity question (TMeshIntegrityErrorDialog) with the finding of
    // an archive's model, owned by the active form. Without a dialog to ask
    // with, the answer is Abort.
    virtual ArchiveIntegrityAnswer AskArchiveIntegrity(const std::string& /*finding*/)
    {
        return ArchiveIntegrityAnswer::Abort;
    }
};

// Installs the dialogs (null removes them); returns the previous ones.
std::shared_ptr<ImportDialogs> SetImportDialogs(std::shared_ptr<ImportDialogs> dialogs);
// The installed dialogs; throws std::logic_error when none are installed.
ImportDialogs& CurrentImportDialogs();

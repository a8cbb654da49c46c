#include "InstallImportDialogs.h"

#include <QCheckBox>

#include "ImportErrorDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportSeriesDialog.h"
#include "MeshIntegrityErrorDialog.h"
#include "SaveImportedSeries.h"

namespace {

// A dialog owned by the active form. Without one (files dropped from
// another program while no form of this one is shown) it belongs to the
// program's main window and opens over it; before the main window is shown
// it has no owner and is centred on the screen.
template <class Dialog>
void OwnByActiveForm(Dialog& dialog, TZELForm* owner)
{
    if (owner)
        return;
    QWidget* main = TZELForm::Application().MainForm;
    dialog.SetPopupMode(pmExplicit);
    dialog.SetPopupParent(main && main->isVisible() ? main : nullptr);
}

} // namespace

bool ModelImportDialogs::ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                                             PatientInfoCallback patientInfo, void* userData, bool show,
                                             bool& useFileNameAsId, bool& importAllSeries,
                                             std::set<platform::TDateTime>& dates)
{
    TZELForm* owner = FindActiveForm();
    TImportSeriesDialog dialog(owner, extractedDirectory, archiveName, patientInfo, userData);
    OwnByActiveForm(dialog, owner);
    dialog.UseFileNameAsID->setChecked(useFileNameAsId);
    dialog.UseFileNameAsIDClick();
    dialog.ImportAllSeries->setChecked(importAllSeries);
    dialog.ImportAllSeriesClick();
    if (show && dialog.ShowModal() != QDialog::Accepted)
        return false;
    dates = GetSeriesDates(dialog.GetSelectedSeries());
    useFileNameAsId = dialog.UseFileNameAsID->isChecked();
    importAllSeries = dialog.ImportAllSeries->isChecked();
    return true;
}

void ModelImportDialogs::ShowImportResult(const ImportErrorList& rows)
{
    TZELForm* owner = FindActiveForm();
    TImportErrorDialog dialog(owner, rows);
    OwnByActiveForm(dialog, owner);
    dialog.ShowModal();
}

bool ModelImportDialogs::ImportGenericModels(const std::string& targetDirectory,
                                             const std::set<std::string>& modelFiles)
{
    TZELForm* owner = FindActiveForm();
    TImportGenericModelsDialog dialog(owner, targetDirectory, modelFiles);
    // When no file gave an object (each refusal has been said) or the reading
    // was cancelled, there is nothing to choose from: no empty dialog.
    if (dialog.Entries().empty())
        return false;
    OwnByActiveForm(dialog, owner);
    dialog.ShowModal();
    return dialog.Imported;
}

ArchiveIntegrityAnswer ModelImportDialogs::AskArchiveIntegrity(const std::string& finding)
{
    TZELForm* owner = FindActiveForm();
    TMeshIntegrityErrorDialog dialog(owner, IntegrityQuestionText(finding));
    OwnByActiveForm(dialog, owner);
    switch (dialog.Ask()) {
    case IntegrityIgnore:
        return ArchiveIntegrityAnswer::Ignore;
    case IntegrityCancel:
        return ArchiveIntegrityAnswer::Cancel;
    default:
        return ArchiveIntegrityAnswer::Abort;
    }
}

void InstallImportDialogs()
{
    SetImportDialogs(std::make_shared<ModelImportDialogs>());
}

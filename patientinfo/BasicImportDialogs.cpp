#include "BasicImportDialogs.h"

#include <stdexcept>

#include "general/CommonDialogs.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileNames.h"

bool BasicImportDialogs::ChooseArchiveSeries(const std::string& extractedDirectory, const std::string&,
                                             PatientInfoCallback patientInfo, void* userData, bool, bool&,
                                             bool&, std::set<platform::TDateTime>& dates)
{
    // The series dialog asks the program for the patient the archive belongs to.
    if (patientInfo)
        patientInfo(userData, extractedDirectory);
    dates = GetSeriesDates(GetPatientDirectorySeries(extractedDirectory));
    return true;
}

void BasicImportDialogs::ShowImportResult(const ImportErrorList& rows)
{
    std::string text;
    bool allOk = true;
    for (const ImportError& row : rows) {
        text += (text.empty() ? "" : "\n") + platform::FileNameOf(row.Path) + ": " + row.Message;
        allOk = allOk && row.Success;
    }
    ShowMessageBoxForActiveForm(text, allOk ? MessageBoxIcon::Information : MessageBoxIcon::Error,
                                MessageBoxButtons::OK, MessageBoxDefaultButton::First);
}

bool BasicImportDialogs::ImportGenericModels(const std::string&, const std::set<std::string>&)
{
    ShowMessageBoxForActiveForm("Model files cannot be imported by this installation.", MessageBoxIcon::Error,
                                MessageBoxButtons::OK, MessageBoxDefaultButton::First);
    return false;
}

void InstallBasicImportDialogsWhenNone()
{
    try {
        CurrentImportDialogs();
    } catch (const std::logic_error&) {
        SetImportDialogs(std::make_shared<BasicImportDialogs>());
    }
}

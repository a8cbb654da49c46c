/*
 * Builds and asks the question shown when a dropped archive's patient is not the open patient. The
 * patient INI data of both folders is read, the IDs are normalised with KeptPatientId and compared
 * with SamePatientId. A non-empty question means the patients differ, and
 * ConfirmArchiveForOpenPatient turns it into a Yes/No box.
 */
#include "ArchivePatientQuestion.h"

#include "general/CommonDialogs.h"
#include "patientstore/PatientId.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"

namespace {

// "Ann Lee (ID 000777)", "(ID 000777)" without names, "Ann Lee (no ID)".
std::string PatientWords(const TPatientINI& ini, const std::string& id)
{
    // The inner trims clean each part, and the outer trim removes the joining space when one part
    // is empty. For example, first name " Ann" with an empty last name gives "Ann".
    const std::string name = platform::Trim(platform::Trim(ini.FirstName) + " " + platform::Trim(ini.LastName));
    return (name.empty() ? std::string() : name + " ") + (id.empty() ? "(no ID)" : "(ID " + id + ")");
}

} // namespace

std::string OtherArchivePatientQuestion(const std::string& archiveFolder, const std::string& openFolder)
{
    const TPatientINI archive(archiveFolder);
    const TPatientINI open(openFolder);
    const std::string archiveId = KeptPatientId(archive.ID);
    std::string openId = KeptPatientId(open.ID);
    // Only the open patient falls back to its folder name. An archive without a kept ID has no
    // fallback, so it always yields a question.
    if (openId.empty())
        openId = platform::FileNameOf(platform::WithoutTrailingSlash(openFolder)); // its folder is named by it
    if (!archiveId.empty() && SamePatientId(archiveId, openId))
        return {};
    return "The archive holds the patient " + PatientWords(archive, archiveId) + ", not the open patient " +
           PatientWords(open, openId) + ".  Do you want to import its models into the open patient all the same?  "
           "Its series then become series of " + PatientWords(open, openId) + ".";
}

bool ConfirmArchiveForOpenPatient(QWidget* owner, const std::string& archiveFolder, const std::string& openFolder)
{
    const std::string question = OtherArchivePatientQuestion(archiveFolder, openFolder);
    // With no question, no box is shown. The second button, No, is the default, so pressing Enter
    // refuses the import.
    return question.empty() || ShowMessageBox(owner, question, MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                                              MessageBoxDefaultButton::Second) == MessageBoxResult::Yes;
}

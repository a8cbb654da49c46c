// A patient never takes over a folder that is in the data path already:
// after a move to another database, a restored backup or a folder copied in,
// the data path holds folders whose records are in no database here, and
// each still holds its patient's models. Automatic IDs pass them by
// (PatientDatabase::SavePatient); a typed ID that names one, or an imported
// archive whose ID names one, is taken only when the person says so, as
// someone giving a lost record back its folder.
#include <QLineEdit>

#include "Main1.h"
#include "PatientFields.h"
#include "PatientFolders.h"
#include "general/CommonDialogs.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// "The folder <folder> is already in the data path.  Its "File.INI" names
// the patient <name>." (or that it names none).
std::string FolderInDataPathText(const std::string& folder)
{
    std::string owner;
    try {
        owner = TPatientINI(folder + "/").GetDisplayName();
    } catch (const vcl::Exception&) {
        // A file that cannot be read names nobody.
    }
    return "The folder " + folder + " is already in the data path" +
           (owner.empty() ? std::string(", and its \"File.INI\" names no patient.")
                          : ".  Its \"File.INI\" names the patient " + owner + ".");
}

} // namespace

bool TAppCX::ConfirmFolderOfNewPatient(const std::string& id)
{
    if (platform::Trim(DataPath()).empty() || !IsPlainFolderName(id))
        return true;
    const std::string name = FindPatientFolderName(DataPath(), id);
    if (name.empty())
        return true;
    const std::string folder = AbsoluteFolderPath(DataPath()) + name;
    const std::string patient = platform::Trim(platform::FromQString(FirstName->text()) + " " +
                                               platform::FromQString(LastName->text()));
    const std::string text = FolderInDataPathText(folder) + "  Do you want to save the new patient " + patient +
                             " with the ID " + id + " all the same?  The patient then takes that folder and what it holds.";
    return ShowMessageBox(this, text, MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                          MessageBoxDefaultButton::Second) == MessageBoxResult::Yes;
}

void TAppCX::ConfirmFolderOfImportedPatient(const std::string& folder, const std::string& id,
                                            const TPatientINI& archive)
{
    const std::string bare = platform::WithoutTrailingSlash(folder);
    const std::string text = FolderInDataPathText(bare) + "  No patient of this database has the ID " + id +
                             ".  Do you want to import the patient " + archive.GetDisplayName() +
                             " of the archive all the same?  The patient then takes that folder and what it holds.";
    if (ShowMessageBox(this, text, MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                       MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
        throw vcl::Exception("The folder " + bare + " is already in the data path, and no patient of this database " +
                             "has the ID " + id + ".  The patient was not imported.");
}

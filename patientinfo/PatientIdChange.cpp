// The ID change of the open patient: its folder takes the new ID's name,
// "ID No." in the folder's "File.INI" becomes the new ID, and the record is
// saved with it. Everything is checked before anything moves; a step that
// fails puts back the ones before it.
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Main1.h"
#include "PatientFields.h"
#include "PatientFolders.h"
#include "general/CommonDialogs.h"
#include "patientstore/IniEdit.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/Patini.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

const char* const IdNotChanged = "Unable to rename the patient folder.  The patient ID was not changed.";

bool EntryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

long long TAppCX::OtherPatientWithId(const std::string& id)
{
    if (!FStore || id.empty() || id == AutoNumberID)
        return 0;
    const platform::DbResult r =
        FStore->Db().Query("SELECT ThisKey FROM Patient WHERE LOWER(ID) = LOWER(:ID) AND ID <> 'Auto Number' "
                           "AND ThisKey <> :ThisKey",
                           {{"ID", id}, {"ThisKey", FRecord.ThisKey()}});
    return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
}

bool TAppCX::LockPatientFolderForChange(const std::string& id, const std::string& refusal,
                                        std::unique_ptr<PatientFolderLock>& lock)
{
    bool inUse = false;
    lock = PatientFolderLock::TakeForChange(PatientDirectoryOf(DataPath(), id), inUse);
    if (!inUse)
        return true;
    ShowError("The patient " + id + " is open in the 3D program.  " + refusal +
              "  Please close the patient in the 3D program and try again.");
    return false;
}

bool TAppCX::ChangePatientId(const std::string& oldId, const std::string& newId)
{
    const std::string oldFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(DataPath(), oldId));
    const std::string newFolder = platform::WithoutTrailingSlash(PatientDirectoryOf(DataPath(), newId));
    const auto refuse = [&](const std::string& text) {
        ShowError(text);
        ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
        return false;
    };
    // A folder of the new ID is never taken over, whether or not the old one exists.
    if (EntryExists(newFolder))
        return refuse(AbsoluteFolderPath(DataPath()) + newId + " already exists, cannot use this ID");
    if (!EntryExists(oldFolder))
        return true; // nothing to move: the record's save takes the ID
    std::unique_ptr<PatientFolderLock> lock;
    if (!LockPatientFolderForChange(oldId, "The patient ID was not changed.", lock)) {
        ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
        return false;
    }

    int error = 0;
    switch (RenamePatientFolder(DataPath(), oldId, newId, &error)) {
    case RenameResult::NoOldFolder:
        return true;
    case RenameResult::NewExists:
        return refuse(AbsoluteFolderPath(DataPath()) + newId + " already exists, cannot use this ID");
    case RenameResult::Failed:
        return refuse(std::string(IdNotChanged) + "  The folder " + oldFolder + " could not be renamed to " + newId +
                      ".  " + std::strerror(error) + ".");
    case RenameResult::Renamed:
        break;
    }
    const auto renameBack = [&] { RenamePatientFolder(DataPath(), newId, oldId); };

    // "ID No." follows the folder; the file's other bytes stay as they were.
    const std::string ini = newFolder + "/File.INI";
    std::string iniBefore;
    const bool hadIni = platform::ReadWholeFile(ini, iniBefore);
    if (hadIni) {
        try {
            EditIniFileAtomically(ini, [&](platform::IniFile& file) { file.WriteString(PatientInfoSection, "ID No.", newId); });
        } catch (const vcl::Exception&) {
            // The file's own write says only "unable to write": the folder tells why.
            const int err = ::access(newFolder.c_str(), W_OK) == 0 ? 0 : errno;
            renameBack();
            return refuse(std::string(IdNotChanged) + "  The file " + oldFolder + "/File.INI could not be written." +
                          (err ? std::string("  ") + std::strerror(err) + "." : std::string()));
        }
    }
    const auto undo = [&] {
        if (hadIni) {
            try {
                platform::WriteFileAtomically(ini, iniBefore);
            } catch (const vcl::Exception&) {
            }
        }
        renameBack();
    };

    bool saved = false;
    try {
        saved = SavePatient();
    } catch (...) {
        undo();
        FIDBeforeEdit = oldId;
        throw;
    }
    if (!saved) {
        // The record keeps its old ID, so its folder does too.
        undo();
        ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
    }
    return saved;
}

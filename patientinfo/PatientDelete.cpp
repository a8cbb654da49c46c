// The delete's part in the patient folders: the folder of a deleted patient
// is kept under "Deleted Patients", and the move and the record's deletion
// are one step, also across a kill (PatientFolderMoves.h). A patient that
// the 3D program has open is not deleted.
#include "Main1.h"
#include "ImportedPatientRecord.h"
#include "PatientFolderMoves.h"
#include "PatientFolders.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/PatientFolderJournal.h"
#include "patientstore/PatientFolderName.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

void TAppCX::RecoverPatientFolderChanges()
{
    if (!FStore || platform::Trim(DataPath()).empty())
        return;
    // The person who pressed Save or Delete before the cut learns how it ended.
    std::vector<SettledPatientFolderMove> settled;
    RecoverPatientFolderMoves(DataPath(), *FStore, &settled);
    for (const SettledPatientFolderMove& s : settled)
        KeepSettledChangeNotice(SettledPatientFolderMoveText(DataPath(), s), s.finished);
    // What killed programs left in the patients' folders (an import's
    // record included), as the program's own temporary folder is swept; an
    // import cut off is said as those are.
    std::vector<SettledImportNote> imports;
    SettleKilledPatientChanges(DataPath(), *FStore, &imports);
    for (const SettledImportNote& s : imports)
        KeepSettledChangeNotice(SettledImportNoteText(s), s.outcome == SettledImportNote::Outcome::Finished);
}

bool TAppCX::SettlePatientFolderFor(const std::string& id)
{
    if (!FStore || platform::Trim(DataPath()).empty())
        return true;
    try {
        SettlePatientFolderMoves(DataPath(), *FStore, id);
    } catch (const EPatientFolderBusy& e) {
        ShowError(e.Message());
        return false;
    }
    return true;
}

bool TAppCX::BackUpDeletedPatientFolder(long long key, const std::string& id, std::unique_ptr<PatientFolderLock>& lock,
                                        bool& moved)
{
    moved = false;
    if (!SettlePatientFolderFor(id))
        return false;
    if (!LockPatientFolderForChange(id, "The patient was not deleted.", lock))
        return false;
    PatientFolderBackup backup;
    backup.folder = platform::WithoutTrailingSlash(PatientDirectoryOf(DataPath(), id));
    backup.backupFolder = AbsoluteFolderPath(DataPath()) + DeletedPatientsFolder;
    if (!platform::IsFolder(backup.folder))
        return true; // only the record goes
    if (!platform::IsFolder(backup.backupFolder)) {
        if (::mkdir(backup.backupFolder.c_str(), 0777) == 0) {
            backup.madeBackupFolder = true;
        } else if (const int err = errno; !platform::IsFolder(backup.backupFolder)) {
            backup.error = err;
            ShowError(BackupFailureMessage(BackupResult::CannotCreateBackupFolder, backup));
            return false;
        }
    }
    // What the move needs, looked at before anything moves, so that the
    // message names what fails: the data path and "Deleted Patients" are
    // written (the entries, the change's note), and so is the patient's folder
    // (a folder that moves elsewhere changes its "..").
    const std::string dataFolder = platform::WithoutTrailingSlash(AbsoluteFolderPath(DataPath()));
    for (const std::string& folder : {dataFolder, backup.backupFolder, backup.folder}) {
        if (::access(folder.c_str(), W_OK) == 0)
            continue;
        backup.error = errno;
        backup.unwritable = folder;
        if (backup.madeBackupFolder)
            ::rmdir(backup.backupFolder.c_str());
        ShowError(BackupFailureMessage(BackupResult::CannotWrite, backup));
        return false;
    }
    PatientFolderMove move;
    move.key = key;
    move.oldId = platform::FileNameOf(backup.folder); // the folder's own spelling of the ID
    move.backupName = BackupFolderName(backup.backupFolder, move.oldId);
    move.madeBackupFolder = backup.madeBackupFolder;
    try {
        BeginPatientDelete(DataPath(), move);
    } catch (const vcl::Exception& e) {
        if (backup.madeBackupFolder)
            ::rmdir(backup.backupFolder.c_str());
        // Another change under way (of the data path, or of the patient) is
        // said as such, with what it holds: trying again later succeeds.
        if (const auto* busy = dynamic_cast<const EPatientFolderBusy*>(&e)) {
            ShowError(busy->Message());
            return false;
        }
        const auto* os = dynamic_cast<const vcl::EOSError*>(&e);
        backup.error = os && os->ErrorCode() ? static_cast<int>(os->ErrorCode()) : EIO;
        ShowError(BackupFailureMessage(BackupResult::CannotMove, backup));
        return false;
    }
    moved = true;
    return true;
}

// The ID change of the open patient: its folder takes the new ID's name,
// "ID No." in the folder's "File.INI" becomes the new ID, and the record is
// saved with it, all or nothing (also across a kill: PatientFolderMoves.h).
// Everything is checked before anything moves.
#include <QLineEdit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "ChangeCounter.h"
#include "Main1.h"
#include "PatientFields.h"
#include "PatientFolderMoves.h"
#include "PatientFolders.h"
#include "general/CommonDialogs.h"
#include "patientstore/PatientFolderInUse.h"
#include "patientstore/Patini.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

const char* const IdNotChanged = "Unable to rename the patient folder.  The patient ID was not changed.";

// The system's reason of a failed file operation, as a sentence.
std::string ReasonOf(const vcl::EOSError& e)
{
    return e.ErrorCode() ? std::string(std::strerror(static_cast<int>(e.ErrorCode()))) + "." : e.Message();
}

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
    return FStore->OtherPatientWithID(id, FRecord.ThisKey());
}

bool TAppCX::StoredRecordAsRead()
{
    if (!FStore || FRecord.ThisKey() <= 0 || FCreatedPlaceholders.count(FRecord.ThisKey()))
        return true;
    PatientRecord stored;
    if (!FStore->LoadRecord(FRecord.ThisKey(), stored))
        return false;
    const platform::DbValue count = FRecord.Get(ChangeCountColumn);
    return count.IsNull() || stored.Get(ChangeCountColumn).AsInteger() == count.AsInteger();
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
    const auto refuse = [&](const std::string& text) {
        ShowError(text);
        ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
        return false;
    };
    // Refused while another program or workstation changes the patient: the
    // typed ID stays in the box, so that trying again needs no retyping.
    const auto keepTyped = [&] {
        FIDBeforeEdit = oldId;
        ID->setModified(true);
        return false;
    };
    if (!SettlePatientFolderFor(oldId) || !SettlePatientFolderFor(newId))
        return keepTyped();
    // A folder of the new ID, in any letter case, is never taken over, whether
    // or not the old one exists; only the patient's own folder may change its case.
    const std::string taken = FindPatientFolderName(DataPath(), newId);
    if (!taken.empty() && !(taken == platform::FileNameOf(oldFolder) && EntryExists(oldFolder)))
        return refuse(AbsoluteFolderPath(DataPath()) + taken + " already exists, cannot use this ID");
    if (!EntryExists(oldFolder))
        return true; // nothing to move: the record's save takes the ID
    std::unique_ptr<PatientFolderLock> lock;
    if (!LockPatientFolderForChange(oldId, "The patient ID was not changed.", lock)) {
        ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
        return false;
    }

    // Checked before anything moves: the folder and its "File.INI" can be changed.
    const std::string ini = platform::ResolvePath(oldFolder, PatientIniFileName);
    PatientFolderMove move;
    move.key = FRecord.ThisKey();
    move.oldId = platform::FileNameOf(oldFolder); // the folder's own spelling
    move.newId = newId;
    move.hadIni = platform::ReadWholeFile(ini, move.iniBefore);
    const std::string dataFolder = platform::WithoutTrailingSlash(AbsoluteFolderPath(DataPath()));
    if (::access(dataFolder.c_str(), W_OK) != 0)
        return refuse(std::string(IdNotChanged) + "  The folder " + oldFolder + " could not be renamed to " + newId +
                      ".  " + std::strerror(errno) + ".");
    if (move.hadIni && ::access(oldFolder.c_str(), W_OK) != 0)
        return refuse(std::string(IdNotChanged) + "  The file " + ini + " could not be written.  " +
                      std::strerror(errno) + ".");
    // A record another workstation changed or deleted meanwhile is refused
    // (its box may stay up a long while) before the folder moves, so that no
    // workstation meanwhile finds the folder under an ID no record has.
    const bool asRead = StoredRecordAsRead();
    if (asRead) {
        try {
            BeginPatientIdChange(DataPath(), move);
        } catch (const vcl::EOSError& e) {
            if (e.ErrorCode() == EBUSY) {
                ShowError(e.Message());
                return keepTyped();
            }
            return refuse(std::string(IdNotChanged) + "  The folder " + oldFolder + " could not be renamed to " +
                          newId + ".  " + ReasonOf(e));
        } catch (const vcl::Exception& e) {
            return refuse(std::string(IdNotChanged) + "  " + e.Message());
        }
    }
    const auto undo = [&] {
        if (asRead)
            UndoPatientFolderMove(DataPath(), move.key);
    };

    bool saved = false;
    try {
        saved = SavePatient();
    } catch (...) {
        undo();
        FIDBeforeEdit = oldId;
        throw;
    }
    if (saved && !asRead) {
        // Saved as a new patient over one deleted elsewhere whose folder is
        // still here: the folder takes the new record's ID.
        move.key = FRecord.ThisKey();
        try {
            BeginPatientIdChange(DataPath(), move);
            FinishPatientFolderMove(DataPath(), move.key);
        } catch (const vcl::EOSError& e) {
            ShowError("The folder " + oldFolder + " could not be renamed to " + newId + ".  " + ReasonOf(e));
        } catch (const vcl::Exception& e) {
            ShowError("The folder " + oldFolder + " could not be renamed to " + newId + ".  " + e.Message());
        }
        return true;
    }
    if (!saved) {
        // The record keeps its old ID, so its folder does too. Refused for
        // another workstation's save, the typed ID stays on the screen with
        // the rest of the typing, as the box says; otherwise it was refused.
        undo();
        if (FSaveRefusedElsewhere && platform::FromQString(ID->text()) == newId) {
            FIDBeforeEdit = oldId;
            ID->setModified(true);
        } else if (platform::FromQString(ID->text()) == newId) {
            ID->setText(platform::ToQString(FIDBeforeEdit = oldId));
        }
        return false;
    }
    FinishPatientFolderMove(DataPath(), move.key);
    return true;
}

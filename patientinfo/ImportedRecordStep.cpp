// vld's part in an archive's merge: the patient's record goes into the
// merge's change of the folder, and the row is saved and opened once that
// change is on disk (ImportedPatientRecord.h).
#include "ImportedPatientRecord.h"
#include "Main1.h"
#include "PatientDatabase.h"
#include "PatientListModel.h"
#include "PatientRecord.h"
#include "patientstore/MergeRecordStep.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/VclExceptions.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

void TAppCX::PrepareImportedRecord(const std::string& folder, const std::string& id)
{
    const std::string bare = platform::WithoutTrailingSlash(folder);
    // A folder made here holds a note from its first moment until the
    // merge's change takes effect: after a kill before that, the next start
    // removes the folder again and says so.
    std::shared_ptr<ImportedFolderNote> made;
    if (!platform::IsFolder(bare)) {
        made = ImportedFolderNote::MakeFolder(bare);
        if (!made && !platform::IsFolder(bare))
            throw vcl::Exception("Unable to create the patient folder " + folder + ".  " + std::strerror(EEXIST) +
                                 ".  The patient was not imported.");
    }
    // A folder that was there holds a note too until the change takes
    // effect: after a kill before that, the next start says what it undid.
    // Whatever stands under the note's name and is no file (a folder, a
    // link) makes way for it first.
    if (!made) {
        RemoveImportNoteThatIsNoFile(bare);
        made = ImportedFolderNote::PlaceInFolder(bare);
    }
    MergeRecordStep step;
    step.record = [this, id](TPatientINI& patient) {
        // The record as the database holds it now; the archive's values go
        // over it.
        const platform::DbResult rows = FStore->PatientsWithID(id);
        if (rows.Rows.size() == 1)
            FillPatientIni(PatientRecord::FromRow(rows, 0), patient);
        patient.ID = id;
    };
    step.stage = [bare](PatientFolderChange& change) { StageImportedRecordNote(change, bare); };
    step.committed = [this, bare, id, made] {
        if (made)
            made->Release();
        FinishImportedRecord(bare, id);
    };
    step.dropped = [made] {
        if (made)
            made->Drop();
    };
    SetMergeRecordStep(bare, std::move(step));
}

void TAppCX::FinishImportedRecord(const std::string& folder, const std::string& id)
{
    try {
        SettleImportedRecordNote(folder, *FStore, true);
    } catch (const vcl::Exception& e) {
        throw vcl::Exception("The archive was imported into the patient folder " + folder +
                             ", but the patient's record could not be saved.  " + e.Message() +
                             "  vld tries again to save it at its next start, and then says whether it could.");
    }
    const long long key = FStore->FindPatientKeyByID(id);
    if (key > 0)
        OpenPatientRecord(&key);
    if (key <= 0 || !FInfoOpen)
        throw vcl::Exception("The archive was imported into the patient folder " + folder +
                             ", but the record of patient " + id + " could not be opened.");
    WritePatientFolderInfo();
    RefreshPatientLookup(nullptr);
    SetCurrentListRow(FListModel->LocateKey(key));
}

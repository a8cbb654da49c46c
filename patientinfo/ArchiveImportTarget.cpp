// Which patient an import goes to: the model files go to the open patient,
// an archive to the patient its ID names. The ID names one record whatever
// its letter case, and the folder of the data path that matches it the same
// way (PatientFolderNameIn); record and folder then share one spelling, the
// folder's, so that no second folder differing only in case is ever made.
// An ID that cannot name a folder refuses the archive before any dialog of
// it opens (ArchivesGoToTheirPatientFolders).
#include <QLineEdit>
#include <utility>

#include "Main1.h"
#include "PatientDatabase.h"
#include "PatientFields.h"
#include "PatientFolderMoves.h"
#include "PatientFolders.h"
#include "PatientRecord.h"
#include "general/CommonDialogs.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/Patini.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

void TAppCX::ImportArchivesAndModels(const std::set<std::string>& files, bool allowModels)
{
    // A patient with one record keeps the ID it holds, also before its folder is made.
    const ArchivesGoToTheirPatientFolders rule(DataPath(), [this](const std::string& id) {
        try {
            return FStore && FStore->PatientsWithID(id).Rows.size() == 1 ? id : std::string();
        } catch (const vcl::Exception&) {
            return std::string(); // the target's callback looks again and says why it cannot go on
        }
    });
    ImportFiles(files, allowModels, &TAppCX::FindImportPatientDirectory, &TAppCX::PrepareImportPatientDirectory,
                nullptr, this);
}

std::string TAppCX::ArchivePatientFolderName(const std::string& id, const platform::DbResult& rows) const
{
    // A patient with a record keeps the ID it is stored under; its folder is the one that ID names.
    const std::string stored = rows.Rows.size() == 1 ? PatientRecord::FromRow(rows, 0).Text("ID") : id;
    return PatientFolderNameIn(DataPath(), stored);
}

std::string TAppCX::FindImportPatientDirectory(void* userData, std::string directory)
{
    auto* window = static_cast<TAppCX*>(userData);
    if (directory.empty()) {
        window->FSaveRefusedElsewhere = false;
        if (window->EnsureCurrentPatient() && !window->ID->text().isEmpty())
            return window->WritePatientFolderInfo();
        // The person has answered for another workstation's save or
        // deletion; the target's callback, which comes next, does not ask again.
        window->FImportSaveAnswered = window->FSaveRefusedElsewhere;
        return {};
    }
    const TPatientINI ini(directory);
    const std::string id = PatientIdOf(ini.ID);
    if (platform::Trim(window->DataPath()).empty() ||
        !PatientIdRefusalIn(window->DataPath(), id, HeldPatientIdIn(window->DataPath(), id)).empty())
        return {};
    platform::DbResult rows;
    if (window->FStore) {
        try {
            rows = window->FStore->PatientsWithID(id);
        } catch (const vcl::Exception&) {
            // The target's callback looks again and says why it cannot go on.
        }
    }
    const std::string candidate =
        AbsoluteFolderPath(window->DataPath()) + window->ArchivePatientFolderName(id, rows) + "/";
    if (!platform::IsFolder(platform::WithoutTrailingSlash(candidate)))
        return {};
    window->ConfirmUnrecordedFolderOfArchive(directory, candidate, id);
    return candidate;
}

std::string TAppCX::PrepareImportPatientDirectory(void* userData, std::string directory)
{
    auto* window = static_cast<TAppCX*>(userData);
    if (directory.empty()) {
        if (std::exchange(window->FImportSaveAnswered, false))
            return {};
        if (window->FInfoOpen && !window->SavePatient())
            return {};
        if (window->EnsureCurrentPatient() && !window->ID->text().isEmpty())
            return window->WritePatientFolderInfo();
        window->ShowError("Please select the patient that you would like to import the models into, and then try "
                          "importing again.");
        return {};
    }
    // An archive that cannot be taken fails with its reason in the import
    // results; an empty answer would report it as cancelled by the user.
    // What the person typed is saved first; an untouched record (such as the
    // ID-only patient of an earlier anonymised archive) has nothing to save.
    if (window->FInfoOpen && window->IsRecordEdited() && !window->SavePatient())
        throw vcl::Exception("The patient open on the Info page could not be saved.  The archive was not imported.");
    if (!window->FStore)
        throw vcl::Exception("The patient database is not configured.  The archive was not imported.");
    const TPatientINI ini(directory);
    const std::string id = PatientIdOf(ini.ID);
    if (id.empty())
        throw vcl::Exception(ArchivePatientIdRefusal(id));
    // A patient of the database keeps the ID it holds; a new one follows the whole rule.
    const platform::DbResult rows = window->FStore->PatientsWithID(id);
    const std::string held = rows.Rows.size() == 1 ? id : std::string();
    if (const std::string refusal = ArchivePatientIdRefusal(id, std::string(), held); !refusal.empty())
        throw vcl::Exception(refusal);
    if (platform::Trim(window->DataPath()).empty())
        throw vcl::Exception("The data path is not configured.  Please choose it on the Config page.");
    // An ID that names a file of the data path, such as the database's own.
    if (const std::string refusal = ArchivePatientIdRefusal(id, window->DataPath(), held); !refusal.empty())
        throw vcl::Exception(refusal);
    if (rows.Rows.size() > 1)
        throw vcl::Exception("More than one patient has the ID " + id + ".  The archive was not imported.");
    long long existing = 0;
    if (rows.Rows.size() == 1) {
        const PatientRecord current = PatientRecord::FromRow(rows, 0);
        existing = current.ThisKey();
        // Asked only when a value the archive holds would replace another one.
        TPatientINI stored = ini;
        FillPatientIni(current, stored);
        if (ini.ConflictsWith(stored) &&
            ShowMessageBox(window,
                           "The patient " + current.Text("FName") + " " + current.Text("LName") +
                               " already has the ID " + current.Text("ID") +
                               ".  Do you want to replace that patient's data with the data of the archive?",
                           MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                           MessageBoxDefaultButton::Second) != MessageBoxResult::Yes)
            return {};
    }
    // The spelling that record and folder share from now on.
    const std::string name = window->ArchivePatientFolderName(id, rows);
    // A folder in the middle of another change is neither made nor written.
    SettlePatientFolderMoves(window->DataPath(), *window->FStore, name);
    // Nothing reaches the folder before the record it needs is known to save:
    // a record the database would refuse refuses the archive.
    PatientRecord fields;
    if (existing > 0)
        FillRecordFromIni(ini, fields);
    else
        FillRecordFromFolderIni(ini, fields);
    try {
        window->FStore->TrySaveImportedPatient(existing, name, fields);
    } catch (const platform::EDatabaseKeyViolation&) {
        throw vcl::Exception("Another patient of the database has the ID " + name +
                             ".  The archive was not imported.");
    } catch (const vcl::EDatabaseError& e) {
        throw vcl::Exception("The patient's record cannot be saved.  " + e.Message() +
                             "  The archive was not imported.");
    }
    const std::string folder = AbsoluteFolderPath(window->DataPath()) + name + "/";
    if (existing == 0 && platform::IsFolder(platform::WithoutTrailingSlash(folder))) {
        // A folder no record names is taken only when the person says so, and
        // then keeps what its "File.INI" holds where the archive holds nothing.
        window->ConfirmFolderOfImportedPatient(directory, folder, id, ini);
    }
    // The record is written with the merge's change of the folder.
    window->PrepareImportedRecord(folder, name);
    return folder;
}

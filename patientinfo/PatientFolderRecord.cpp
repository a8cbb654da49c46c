/*
 * Enters the patient of a folder's File.INI into the database named in the shared settings. When
 * no database is set, the folder's parent becomes the database and is saved to the settings. A
 * record is added only when no patient holds the ID yet.
 */
#include "PatientFolderRecord.h"

#include "PatientDatabase.h"
#include "PatientFields.h"
#include "PatientFolders.h"
#include "PatientRecord.h"
#include "general/SharedSettingsSave.h"
#include "general/SharedUtility.h"
#include "patientstore/Patini.h"
#include "platform/IniFile.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

std::string AddPatientFolderRecord(const std::string& patientFolder)
{
    const TPatientINI ini(patientFolder);
    const std::string id = PatientIdOf(ini.ID);
    if (id.empty())
        throw vcl::Exception("The folder " + patientFolder + " holds no patient ID.");

    platform::IniFile settings(GetSharedIniPath());
    std::string database = platform::Trim(settings.ReadString(cxini::Section, cxini::DataBase, ""));
    if (database.empty()) {
        // The data folder, as vld's Config page stores a folder.
        database = AbsoluteFolderPath(patientFolder + "/..");
        SaveSharedSettings({{cxini::DataBase, database}}, {});
    }

    const std::unique_ptr<PatientDatabase> store = PatientDatabase::Open(database);
    // An ID already in the database leaves that record untouched, so running this twice on one
    // folder adds a single record.
    if (store->PatientsWithID(id).Rows.empty()) {
        PatientRecord fields;
        FillRecordFromFolderIni(ini, fields);
        store->SaveImportedPatient(0, id, fields);
    }
    return database;
}

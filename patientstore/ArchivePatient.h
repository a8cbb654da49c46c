#pragma once
// What an unpacked patient archive says about its patient, checked before
// the archive is opened or imported: whether its ID can name a patient
// folder of the data path, whether its "File.INI" can be read, and whether
// it holds any series at all.
#include <functional>
#include <string>

#include "PatientId.h"

// Why an archive whose patient ID is id cannot be imported into a patient
// folder of dataPath ("" when it can): "The archive names no patient ID.
// ..." or the words of PatientIdRefusalIn followed by "  The patient was not
// imported." Without a data path only the ID itself is judged. A patient
// that holds the ID already (heldId, or else a folder of dataPath that the ID
// names) keeps it, as PatientIdRefusal has it.
std::string ArchivePatientIdRefusal(const std::string& id, const std::string& dataPath = std::string(),
                                    const std::string& heldId = std::string());

// While one lives, the archives of an import go to the folders their patient
// IDs name in dataPath (vld, and vld3d's Tools window): an archive whose ID
// cannot name one is refused with ArchivePatientIdRefusal before any dialog
// of it opens. Without one (an import into the open patient) the ID names
// no folder and nothing is refused for it.
class ArchivesGoToTheirPatientFolders {
public:
    // heldIdOf (when given) answers for the program that keeps the patients'
    // records: the ID as a patient holds it when exactly one record has it,
    // else "". Such a patient keeps its ID though its folder is still to be
    // made, as one with a folder does.
    using HeldIdLookup = std::function<std::string(const std::string& id)>;
    explicit ArchivesGoToTheirPatientFolders(const std::string& dataPath, HeldIdLookup heldIdOf = {});
    ~ArchivesGoToTheirPatientFolders();
    ArchivesGoToTheirPatientFolders(const ArchivesGoToTheirPatientFolders&) = delete;
    ArchivesGoToTheirPatientFolders& operator=(const ArchivesGoToTheirPatientFolders&) = delete;

    // Throws vcl::Exception with the refusal when, under such a rule, the
    // archive unpacked in directory is refused for its patient ID; with
    // fileNameAsId the ID is the archive's file name without its extension,
    // as the series dialog then gives it.
    static void CheckArchive(const std::string& directory, const std::string& archiveName, bool fileNameAsId);

private:
    const ArchivesGoToTheirPatientFolders* previous_;
    std::string dataPath_;
    HeldIdLookup heldIdOf_;
};

// Throws vcl::Exception when the "File.INI" of the unpacked archive in
// directory holds a date that is no date; the text names the archive (its
// file name), the key and the value.
void CheckArchivePatientDates(const std::string& directory, const std::string& archiveName);

// "The patient archive "<name>" holds no 3D model series", the start of the
// sentence that refuses it.
std::string ArchiveWithoutSeriesText(const std::string& archiveName);

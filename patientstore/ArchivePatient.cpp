/*
 * Judges the patient that an unpacked archive names before it is opened or imported: whether its
 * ID may name a patient folder, whether the dates of its "File.INI" parse, and the words for an
 * archive with no series. An ArchivesGoToTheirPatientFolders object makes itself the rule in force
 * for as long as it lives and restores the one it replaced when it goes. The static CheckArchive
 * reads whichever rule is in force, so callers deep in an import need no handle to it.
 */
#include "ArchivePatient.h"

#include "ModelNaming.h"
#include "PatientFolderJournal.h"
#include "PatientFolderName.h"
#include "Patini.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// The rule in force; null when none is.
const ArchivesGoToTheirPatientFolders* g_archiveRule = nullptr;

// The dates of "File.INI", as TPatientINI reads them.
const char* const PatientDateKeys[] = {"Birth Date", "Initial Visit Date"};

} // namespace

std::string ArchivePatientIdRefusal(const std::string& id, const std::string& dataPath, const std::string& heldId)
{
    // An ID that KeptPatientId leaves empty is refused before any folder or record is consulted.
    if (KeptPatientId(id).empty())
        return "The archive names no patient ID.  The patient was not imported.";
    // A patient whose folder is there already keeps the ID it holds.
    const std::string held = !heldId.empty() || dataPath.empty() ? heldId : HeldPatientIdIn(dataPath, id);
    const std::string refusal =
        dataPath.empty() ? PatientIdRefusal(id, held) : PatientIdRefusalIn(dataPath, id, held);
    // The suffix goes only on a real refusal, so "" still means the archive may be imported.
    return refusal.empty() ? refusal : refusal + "  The patient was not imported.";
}

ArchivesGoToTheirPatientFolders::ArchivesGoToTheirPatientFolders(const std::string& dataPath, HeldIdLookup heldIdOf)
    : previous_(g_archiveRule), dataPath_(dataPath), heldIdOf_(std::move(heldIdOf))
{
    g_archiveRule = this;
}

ArchivesGoToTheirPatientFolders::~ArchivesGoToTheirPatientFolders() { g_archiveRule = previous_; }

void ArchivesGoToTheirPatientFolders::CheckArchive(const std::string& directory, const std::string& archiveName,
                                                   bool fileNameAsId)
{
    if (!g_archiveRule)
        return;
    // With fileNameAsId, an archive "Smith.7z" gives the ID "Smith".
    const std::string id = fileNameAsId ? ChangeFileExtension(archiveName, "") : TPatientINI(directory).ID;
    // Without a lookup the held ID is "", so ArchivePatientIdRefusal asks the data path's folders
    // itself.
    const std::string held = g_archiveRule->heldIdOf_ ? g_archiveRule->heldIdOf_(id) : std::string();
    if (const std::string refusal = ArchivePatientIdRefusal(id, g_archiveRule->dataPath_, held); !refusal.empty())
        throw vcl::Exception(refusal);
}

void CheckArchivePatientDates(const std::string& directory, const std::string& archiveName)
{
    const platform::IniFile ini(platform::ResolvePath(directory, PatientIniFileName));
    for (const char* key : PatientDateKeys) {
        const std::string text = ini.ReadString(PatientInfoSection, key, "");
        // A missing or empty date is allowed; only a value that is present must parse.
        if (text.empty())
            continue;
        try {
            // ParseDate's own exception is replaced by one that names the archive, the key and the
            // text.
            TPatientINI::ParseDate(text);
        } catch (const vcl::Exception&) {
            throw vcl::Exception("The patient archive \"" + archiveName + "\" cannot be used because its \"" +
                                 PatientIniFileName + "\" holds \"" + text + "\" as the \"" + key +
                                 "\", which is not a valid date (month/day/year).");
        }
    }
}

std::string ArchiveWithoutSeriesText(const std::string& archiveName)
{
    return "The patient archive \"" + archiveName + "\" holds no 3D model series";
}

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

// The data path of the rule in force; null when none is.
const std::string* g_archiveDataPath = nullptr;

// The dates of "File.INI", as TPatientINI reads them.
const char* const PatientDateKeys[] = {"Birth Date", "Initial Visit Date"};

} // namespace

std::string ArchivePatientIdRefusal(const std::string& id, const std::string& dataPath, const std::string& heldId)
{
    if (KeptPatientId(id).empty())
        return "The archive names no patient ID.  The patient was not imported.";
    // A patient whose folder is there already keeps the ID it holds.
    const std::string held = !heldId.empty() || dataPath.empty() ? heldId : HeldPatientIdIn(dataPath, id);
    const std::string refusal =
        dataPath.empty() ? PatientIdRefusal(id, held) : PatientIdRefusalIn(dataPath, id, held);
    return refusal.empty() ? refusal : refusal + "  The patient was not imported.";
}

ArchivesGoToTheirPatientFolders::ArchivesGoToTheirPatientFolders(const std::string& dataPath)
    : previous_(g_archiveDataPath), dataPath_(dataPath)
{
    g_archiveDataPath = &dataPath_;
}

ArchivesGoToTheirPatientFolders::~ArchivesGoToTheirPatientFolders() { g_archiveDataPath = previous_; }

void ArchivesGoToTheirPatientFolders::CheckArchive(const std::string& directory, const std::string& archiveName,
                                                   bool fileNameAsId)
{
    if (!g_archiveDataPath)
        return;
    const std::string id = fileNameAsId ? ChangeFileExtension(archiveName, "") : TPatientINI(directory).ID;
    if (const std::string refusal = ArchivePatientIdRefusal(id, *g_archiveDataPath); !refusal.empty())
        throw vcl::Exception(refusal);
}

void CheckArchivePatientDates(const std::string& directory, const std::string& archiveName)
{
    const platform::IniFile ini(platform::ResolvePath(directory, PatientIniFileName));
    for (const char* key : PatientDateKeys) {
        const std::string text = ini.ReadString(PatientInfoSection, key, "");
        if (text.empty())
            continue;
        try {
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

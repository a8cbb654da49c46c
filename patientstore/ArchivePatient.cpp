#include "ArchivePatient.h"

#include "PatientFolderJournal.h"
#include "PatientFolderName.h"
#include "Patini.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// vld's record of an automatic ID still to be given.
const char* const AutoNumberPlaceholder = "Auto Number";

// The dates of "File.INI", as TPatientINI reads them.
const char* const PatientDateKeys[] = {"Birth Date", "Initial Visit Date"};

} // namespace

bool CanNamePatientFolder(const std::string& id)
{
    const std::string kept = platform::Trim(id);
    return !kept.empty() && IsPlainPatientFolderName(id) && !IsDeletedPatientsFolder(kept) &&
           !platform::SameText(kept, AutoNumberPlaceholder) && !IsPatientStoreWorkName(kept);
}

std::string ArchivePatientIdRefusal(const std::string& id)
{
    if (platform::Trim(id).empty())
        return "The archive names no patient ID.  The patient was not imported.";
    if (!CanNamePatientFolder(id))
        return "The patient ID \"" + id + "\" of the archive cannot name a patient folder.  The patient was not "
               "imported.";
    return std::string();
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

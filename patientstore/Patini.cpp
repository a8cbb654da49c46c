/*
 * Reads and writes the patient-information section of a patient folder's File.INI as the fields of
 * TPatientINI, and compares and merges two such records. Load reads every key from one IniFile and
 * keeps the text form of all fields in stored_. Both Save methods write over the file as it is at
 * that moment, touching only fields whose text differs from stored_ or whose key the file lacks,
 * and then refresh stored_. The practice name is stored enciphered, with a key that a machine-wide
 * registry value may replace. A zero date means none.
 */
#include "Patini.h"

#include "PatientId.h"

#include <cstring>

#include "IniEdit.h"
#include "PatientFolderJournal.h"
#include "general/Cx3dtavrimo.h"
#include "general/Threadcleanup.h"
#include "platform/Cipher.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

const char* const PatientIniFileName = "File.INI";
const char* const PatientInfoSection = "SectionPatientInfo";

namespace {

const char* const PracticeNameKeyValue = "PracticeNameKey";

// The key both programs share unless the setting names another.
const platform::CipherKey DefaultPracticeNameKey = {
    0x5b, 0x1e, 0xc4, 0x7a, 0x93, 0x20, 0xe8, 0x4d, 0x0f, 0xb6, 0x61, 0x3c, 0xd2, 0x8a, 0x17, 0xf5,
    0x46, 0x9d, 0x2b, 0xe0, 0x71, 0xa8, 0x35, 0xcf, 0x0c, 0x58, 0xbe, 0x93, 0x6a, 0x04, 0xd7, 0x22,
};

const char* const DateWriteFormat = "m'/'d'/'yyyy";
const char* const DateReadFormat = "m/d/yyyy";

} // namespace

// The built-in key is replaced only when the registry value exists and has exactly the key's
// length; any other length leaves the default. A new cipher is made on each call, so a changed
// setting applies at the next read or write.
std::unique_ptr<platform::TextCipher> CreatePracticeNameCipher()
{
    platform::CipherKey key = DefaultPracticeNameKey;
    platform::Registry registry(platform::RegistryHive::LocalMachine);
    if (registry.OpenKey(ProductSettingsKey, true)) {
        const std::vector<std::uint8_t> setting = registry.ReadBinary(PracticeNameKeyValue);
        if (setting.size() == key.size())
            std::copy(setting.begin(), setting.end(), key.begin());
    }
    return std::make_unique<platform::TextCipher>(key);
}

// Load runs here, so stored_ matches the file as it was when the object was made.
TPatientINI::TPatientINI(const std::string& patientDirectory)
    : path(platform::ResolvePath(patientDirectory, PatientIniFileName))
{
    Load();
}

platform::TDateTime TPatientINI::ParseDate(const std::string& text)
{
    return zelutil::ParseDate(text, DateReadFormat);
}

void TPatientINI::Load()
{
    // One IniFile for every key: the file is read once, however long it is.
    const platform::IniFile ini(path);
    const auto read = [&](const char* key) { return ini.ReadString(PatientInfoSection, key, ""); };
    const auto readDate = [&](const char* key) {
        const std::string text = read(key);
        return text.empty() ? platform::TDateTime(0) : ParseDate(text);
    };

    ID = read("ID No.");
    PracticeName = read("PracticeName");
    // A name that fails to decipher is cleared rather than shown enciphered. Because stored_ then
    // holds the empty text too, a save that leaves it empty keeps the file's existing value.
    if (!PracticeName.empty()) {
        try {
            PracticeName = CreatePracticeNameCipher()->DecryptString(PracticeName);
        } catch (const platform::ECipherError&) {
            PracticeName.clear();
        }
    }
    OfficePhone = read("OfficePhone");
    SSNumber = read("SS No.");
    ModelNumber = read("Model No.");
    FirstName = read("First Name");
    LastName = read("Last Name");
    PreferredName = read("Preferred Name");
    MiddleName = read("Middle Name");
    Title = read("Title");
    InitialVisitDate = readDate("Initial Visit Date");
    BirthDate = readDate("Birth Date");
    // -1 marks a missing gender; FillGapsFrom treats -1 as a gap.
    Gender = ini.ReadInteger(PatientInfoSection, "Gender", -1);
    Address1 = read("Addr. 1");
    Address2 = read("Addr. 2");
    City = read("City");
    State = read("State");
    Zip = read("Zip");
    // stored_ takes the same order as Fields(), which lets WriteFields compare by index.
    stored_ = Fields();
}

// Each value is put in the form it would be written (OneIniLine for texts, the write format for
// dates, "" for a zero date), so comparing with stored_ compares what the file would hold.
std::vector<std::pair<const char*, std::string>> TPatientINI::Fields() const
{
    const auto date = [](platform::TDateTime value) {
        return value != 0 ? platform::FormatDate(value, DateWriteFormat) : std::string();
    };
    return {
        {"ID No.", OneIniLine(ID)},
        {"PracticeName", OneIniLine(PracticeName)},
        {"OfficePhone", OneIniLine(OfficePhone)},
        {"SS No.", OneIniLine(SSNumber)},
        {"Model No.", OneIniLine(ModelNumber)},
        {"First Name", OneIniLine(FirstName)},
        {"Last Name", OneIniLine(LastName)},
        {"Preferred Name", OneIniLine(PreferredName)},
        {"Middle Name", OneIniLine(MiddleName)},
        {"Title", OneIniLine(Title)},
        {"Initial Visit Date", date(InitialVisitDate)},
        {"Birth Date", date(BirthDate)},
        {"Gender", std::to_string(Gender)},
        {"Addr. 1", OneIniLine(Address1)},
        {"Addr. 2", OneIniLine(Address2)},
        {"City", OneIniLine(City)},
        {"State", OneIniLine(State)},
        {"Zip", OneIniLine(Zip)},
    };
}

void TPatientINI::WriteFields(platform::IniFile& ini) const
{
    // ini is the file as it is now, read under the folder's lock: a value
    // this object did not change keeps what is there (another program may
    // have written it since this object read the file). A key the file lacks
    // is written all the same, so that the file names every value.
    const auto fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const char* key = fields[i].first;
        const std::string& value = fields[i].second;
        // An unchanged value is skipped when its key exists, and an unchanged empty date is also
        // skipped when its key is absent. An unchanged value whose key is missing is still
        // written: an unchanged Gender of -1 with no Gender key writes "-1".
        const bool changed = i >= stored_.size() || stored_[i].second != value;
        const bool isDate = std::strcmp(key, "Initial Visit Date") == 0 || std::strcmp(key, "Birth Date") == 0;
        if (!changed && (ini.ValueExists(PatientInfoSection, key) || (isDate && value.empty())))
            continue;
        // A cleared date deletes its key instead of writing it empty. The practice name is
        // compared as plain text but enciphered afresh when written.
        if (isDate && value.empty())
            ini.DeleteKey(PatientInfoSection, key);
        else if (std::strcmp(key, "PracticeName") == 0)
            ini.WriteString(PatientInfoSection, key, CreatePracticeNameCipher()->EncryptString(PracticeName));
        else
            ini.WriteString(PatientInfoSection, key, value);
    }
}

void TPatientINI::Save()
{
    // stored_ is refreshed only after the edit returns; if the edit throws, the old snapshot
    // stays, so the next save writes the same fields again.
    EditIniFileAtomically(path, [&](platform::IniFile& ini) { WriteFields(ini); });
    stored_ = Fields();
}

void TPatientINI::Save(PatientFolderChange& change, const std::string& target)
{
    // The file is written at target when one is given, else at path, through the folder change's
    // EditIniFile.
    change.EditIniFile(target.empty() ? path : target, [&](platform::IniFile& ini) { WriteFields(ini); }, path);
    stored_ = Fields();
}

// All fields are copied from other, but this object's path and stored_ are kept. A later Save
// therefore writes to this file every value that differs from what this file held at Load.
void TPatientINI::SetValues(const TPatientINI& other)
{
    const std::string keptPath = path;
    auto keptStored = std::move(stored_);
    *this = other;
    path = keptPath;
    stored_ = std::move(keptStored);
}

namespace {

bool SameIdentifyingText(const std::string& a, const std::string& b)
{
    return platform::UpperCase(platform::Trim(a)) == platform::UpperCase(platform::Trim(b));
}

// Texts conflict only when both are non-blank and differ after trimming and uppercasing; a blank
// side conflicts with nothing.
bool TextsConflict(const std::string& a, const std::string& b)
{
    return !platform::Trim(a).empty() && !platform::Trim(b).empty() && !SameIdentifyingText(a, b);
}

// IDs are compared as every path keeps them: without any blank around them,
// in any letter case.
bool IdsConflict(const std::string& a, const std::string& b)
{
    return !KeptPatientId(a).empty() && !KeptPatientId(b).empty() && !SamePatientId(a, b);
}

} // namespace

// All four must match, so two blank first names match, and two zero birth dates match too.
bool TPatientINI::IsSamePatient(const TPatientINI& other) const
{
    return SamePatientId(ID, other.ID) && SameIdentifyingText(FirstName, other.FirstName) && SameIdentifyingText(LastName, other.LastName) &&
           BirthDate == other.BirthDate;
}

bool TPatientINI::ConflictsWith(const TPatientINI& other) const
{
    // This test is looser than IsSamePatient: a blank name or a zero birth date on one side is
    // neither the same nor a conflict.
    return IdsConflict(ID, other.ID) || TextsConflict(FirstName, other.FirstName) ||
           TextsConflict(LastName, other.LastName) ||
           (BirthDate != 0 && other.BirthDate != 0 && BirthDate != other.BirthDate);
}

void TPatientINI::FillGapsFrom(const TPatientINI& other)
{
    // Text that is blank after trimming counts as a gap; a zero date and a Gender of -1 count as
    // gaps too. The ID is filled the same way.
    const auto fill = [](std::string& mine, const std::string& theirs) {
        if (platform::Trim(mine).empty())
            mine = theirs;
    };
    fill(ID, other.ID);
    fill(PracticeName, other.PracticeName);
    fill(OfficePhone, other.OfficePhone);
    fill(SSNumber, other.SSNumber);
    fill(ModelNumber, other.ModelNumber);
    fill(FirstName, other.FirstName);
    fill(LastName, other.LastName);
    fill(PreferredName, other.PreferredName);
    fill(MiddleName, other.MiddleName);
    fill(Title, other.Title);
    if (InitialVisitDate == 0)
        InitialVisitDate = other.InitialVisitDate;
    if (BirthDate == 0)
        BirthDate = other.BirthDate;
    if (Gender == -1)
        Gender = other.Gender;
    fill(Address1, other.Address1);
    fill(Address2, other.Address2);
    fill(City, other.City);
    fill(State, other.State);
    fill(Zip, other.Zip);
}

std::string TPatientINI::GetDisplayName() const
{
    if (!FirstName.empty() && !LastName.empty())
        return FirstName + " " + LastName + " (" + ID + ")";
    if (!FirstName.empty())
        return FirstName + " (" + ID + ")";
    if (!LastName.empty())
        return LastName + " (" + ID + ")";
    return ID;
}

void TPatientINI::ClearIdentifyingInfo()
{
    // ID, PracticeName, OfficePhone, ModelNumber and Gender are kept. stored_ is left as it is, so
    // the next Save writes the cleared texts and deletes both date keys.
    for (std::string* text : {&SSNumber, &FirstName, &LastName, &PreferredName, &MiddleName, &Title, &Address1,
                              &Address2, &City, &State, &Zip})
        text->clear();
    InitialVisitDate = 0;
    BirthDate = 0;
}

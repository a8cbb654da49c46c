#pragma once
// The patient's identifying data in "File.INI" of the patient directory,
// section "SectionPatientInfo". Building one reads the file; Save writes it
// back. The practice name is stored enciphered, every other value as text.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

namespace platform {
class IniFile;
class TextCipher;
}
class PatientFolderChange;

extern const char* const PatientIniFileName;  // "File.INI"
extern const char* const PatientInfoSection;  // "SectionPatientInfo"

class TPatientINI {
public:
    // Reads "File.INI" of the directory (in whatever letter case it exists);
    // a missing file gives the defaults. Throws vcl::EConvertError for a
    // stored date that is no date.
    explicit TPatientINI(const std::string& patientDirectory);

    void Load();
    // Writes back what changed since the file was read (Load) as one change
    // of the patient folder: the folder's lock is taken (waiting for another
    // program's change as every change of the folder does), the file read
    // again under it, and only the values this object changed are written
    // over it (and those the file lacks); a value another program wrote
    // meanwhile stays. A date of 0 removes its key. Keys this class does not
    // know stay as they are. Errors pass to the caller (EPatientFolderBusy
    // when the folder cannot be had), and the file then stays as it was.
    void Save();
    // The same as part of a larger change of the patient folder (an ID
    // change with its folder rename, a merge): File.INI is written into the
    // change's staging folder and takes its place at the change's Commit.
    // target: the path the file will have then ("" for path).
    void Save(PatientFolderChange& change, const std::string& target = std::string());
    // Every value of other (not the path), as if this object had changed
    // them itself: Save writes those that differ from what it read.
    void SetValues(const TPatientINI& other);

    // Same ID, first and last name (upper-cased, trimmed) and birth date.
    bool IsSamePatient(const TPatientINI& other) const;
    // True when the ID, first name, last name or birth date is held by both
    // records and differs (compared as IsSamePatient does). A value that one
    // of them does not hold (an empty text, no date) tells nothing.
    bool ConflictsWith(const TPatientINI& other) const;
    // Every value this record does not hold (an empty text, no date, Gender
    // -1) takes the other's, so that writing it over the other's file wipes
    // nothing.
    void FillGapsFrom(const TPatientINI& other);
    // "First Last (ID)", "First (ID)", "Last (ID)" or the ID alone.
    std::string GetDisplayName() const;
    // Empties what identifies the patient before an anonymised export; keeps
    // ID, PracticeName, OfficePhone, ModelNumber and Gender.
    void ClearIdentifyingInfo();

    // A stored date ("m/d/yyyy").
    static platform::TDateTime ParseDate(const std::string& text);

private:
    // The values as the file holds them, the practice name unciphered; an
    // absent date is "".
    std::vector<std::pair<const char*, std::string>> Fields() const;
    void WriteFields(platform::IniFile& ini) const;
    // Fields() when the file was read or last written.
    std::vector<std::pair<const char*, std::string>> stored_;

public:
    std::string path;
    std::string ID;
    std::string PracticeName;
    std::string OfficePhone;
    std::string SSNumber;
    std::string ModelNumber;
    std::string FirstName;
    std::string LastName;
    std::string PreferredName;
    std::string MiddleName;
    std::string Title;
    platform::TDateTime InitialVisitDate = 0;
    platform::TDateTime BirthDate = 0;
    int Gender = -1; // 0 male, 1 female, -1 unknown
    std::string Address1;
    std::string Address2;
    std::string City;
    std::string State;
    std::string Zip;
};

// The practice-name cipher under the key of the machine-wide setting
// "PracticeNameKey" (32 binary bytes under "Software\Fennimore Video\Calyxa3D"),
// or the program's own fixed key when that setting is absent or malformed.
std::unique_ptr<platform::TextCipher> CreatePracticeNameCipher();

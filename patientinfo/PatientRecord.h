#pragma once
// One row of the "Patient" table as the window edits it: values by column
// name (any case), dates as "yyyy-mm-dd" texts, and its mapping to and from
// the patient directory's "File.INI".
#include <map>
#include <string>
#include <vector>

#include "platform/Database.h"
#include "platform/DateTime.h"

class TPatientINI;

// The columns of "Patient", key first.
const std::vector<std::string>& PatientColumns();
// True for a column name of "Patient" (any case).
bool IsPatientColumn(const std::string& name);

class PatientRecord {
public:
    long long ThisKey() const { return Get("ThisKey").AsInteger(); }

    platform::DbValue Get(const std::string& column) const;
    std::string Text(const std::string& column) const { return Get(column).AsString(); }
    void Set(const std::string& column, platform::DbValue value);
    bool Has(const std::string& column) const;

    // A date column as a TDateTime; 0 for null or a text that is no date.
    platform::TDateTime Date(const std::string& column) const;
    // 0 stores null.
    void SetDate(const std::string& column, platform::TDateTime date);

    // The row of a query result.
    static PatientRecord FromRow(const platform::DbResult& result, size_t row);

private:
    static std::string Key(const std::string& column);
    std::map<std::string, platform::DbValue> values_; // keys folded to lower case
};

// "yyyy-mm-dd" for a date, "" for 0; and back (0 for anything else).
std::string DateToIsoText(platform::TDateTime date);
platform::TDateTime IsoTextToDate(const std::string& text);

// Sets the keys of "File.INI" that the record decides (ID No., names,
// title, model number, dates, address, gender); the rest stay as loaded.
void FillPatientIni(const PatientRecord& record, TPatientINI& ini);
// Sets the record's columns from the values an archive's "File.INI" holds;
// a column whose key is empty or missing (an anonymised archive has no names
// and no dates) is left out, so that saving the record keeps its value.
void FillRecordFromIni(const TPatientINI& ini, PatientRecord& record);
// FillRecordFromIni for the patient a folder's own "File.INI" names, with the
// sex it states ("M" for Gender 0, "F" for 1), so that writing the record
// back into the folder keeps every value it holds.
void FillRecordFromFolderIni(const TPatientINI& ini, PatientRecord& record);
// The "Gender" value of a Sex text: 0 for "M", 1 for "F" (any case), else -1.
int GenderFromSex(const std::string& sex);

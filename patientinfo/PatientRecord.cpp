/*
 * Keeps a patient row as a map from lower-cased column names to database values, so Get, Has and
 * Set accept any case of a name, and converts date columns between TDateTime and "yyyy-mm-dd" text
 * on each read and write. FromRow fills a record from one query row. The Fill functions copy
 * values between a record and a TPatientINI; the direction into the record skips blank texts and
 * zero dates, so columns already set keep their values.
 */
#include "PatientRecord.h"

#include <cstdio>

#include "patientstore/Patini.h"
#include "platform/Strings.h"

const std::vector<std::string>& PatientColumns()
{
    static const std::vector<std::string> columns = {
        "ThisKey", "ID", "FName", "MName", "LName", "PName", "Title", "ModelNo", "BDate", "Visit", "StartDate",
        "Recall", "RecallWhy", "TxStatus", "HomePhone", "WorkPhone", "WorkPhoneExt", "CellPhone", "PagerNo", "Email",
        "Add1", "Add2", "City", "State", "ZipCode", "Sex", "Comment", "Note", "MedAlert", "Hobbies",
        "AttendingDoctor", "IsEmployed"};
    return columns;
}

bool IsPatientColumn(const std::string& name) { return platform::ContainsText(PatientColumns(), name); }

std::string PatientRecord::Key(const std::string& column) { return platform::LowerCase(column); }

platform::DbValue PatientRecord::Get(const std::string& column) const
{
    const auto it = values_.find(Key(column));
    return it == values_.end() ? platform::DbValue() : it->second;
}

bool PatientRecord::Has(const std::string& column) const { return values_.count(Key(column)) != 0; }

void PatientRecord::Set(const std::string& column, platform::DbValue value)
{
    const std::string key = Key(column);
    // Names that differ only in case share one entry, and the last Set wins.
    values_[key] = std::move(value);
}

platform::TDateTime PatientRecord::Date(const std::string& column) const { return IsoTextToDate(Text(column)); }

void PatientRecord::SetDate(const std::string& column, platform::TDateTime date)
{
    // Zero stores a default DbValue, not the empty text DateToIsoText would give.
    if (date == 0)
        Set(column, platform::DbValue());
    else
        Set(column, DateToIsoText(date));
}

PatientRecord PatientRecord::FromRow(const platform::DbResult& result, size_t row)
{
    PatientRecord record;
    for (size_t c = 0; c < result.Columns.size(); ++c) {
        // The row must be a valid index of result.Rows, and each row's values must line up with
        // result.Columns.
        record.Set(result.Columns[c], result.Rows[row][c]);
    }
    return record;
}

std::string DateToIsoText(platform::TDateTime date)
{
    if (date == 0)
        return {};
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(date, y, m, d);
    char buffer[32];
    // Zero-padded fields give fixed widths: year 2026, month 3, day 5 becomes "2026-03-05".
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return buffer;
}

platform::TDateTime IsoTextToDate(const std::string& text)
{
    int y = 0, m = 0, d = 0;
    char extra = 0;
    // A server may add a time part; only the day counts.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) < 3)
        return 0;
    platform::TDateTime result = 0;
    // A text that parses but names no real day, such as month 13, also gives 0.
    return platform::TryEncodeDate(y, m, d, result) ? result : 0;
}

int GenderFromSex(const std::string& sex)
{
    const std::string s = platform::UpperCase(sex);
    // "m" gives 0, "f" gives 1, and an empty or any other text gives -1.
    return s == "M" ? 0 : s == "F" ? 1 : -1;
}

void FillPatientIni(const PatientRecord& record, TPatientINI& ini)
{
    ini.ID = record.Text("ID");
    ini.ModelNumber = record.Text("ModelNo");
    ini.FirstName = record.Text("FName");
    ini.LastName = record.Text("LName");
    ini.PreferredName = record.Text("PName");
    ini.MiddleName = record.Text("MName");
    ini.Title = record.Text("Title");
    ini.BirthDate = record.Date("BDate");
    ini.InitialVisitDate = record.Date("Visit");
    ini.Address1 = record.Text("Add1");
    ini.Address2 = record.Text("Add2");
    ini.City = record.Text("City");
    ini.State = record.Text("State");
    ini.Zip = record.Text("ZipCode");
    ini.Gender = GenderFromSex(record.Text("Sex"));
}

void FillRecordFromIni(const TPatientINI& ini, PatientRecord& record)
{
    // Trim is used only for the test; a value that is not blank is stored untrimmed.
    const auto text = [&record](const char* column, const std::string& value) {
        if (!platform::Trim(value).empty())
            record.Set(column, value);
    };
    const auto date = [&record](const char* column, platform::TDateTime value) {
        if (value != 0)
            record.SetDate(column, value);
    };
    // ID and Sex are not copied in this direction.
    text("ModelNo", ini.ModelNumber);
    text("FName", ini.FirstName);
    text("LName", ini.LastName);
    text("PName", ini.PreferredName);
    text("MName", ini.MiddleName);
    text("Title", ini.Title);
    date("Visit", ini.InitialVisitDate);
    date("BDate", ini.BirthDate);
    text("Add1", ini.Address1);
    text("Add2", ini.Address2);
    text("City", ini.City);
    text("State", ini.State);
    text("ZipCode", ini.Zip);
}

void FillRecordFromFolderIni(const TPatientINI& ini, PatientRecord& record)
{
    FillRecordFromIni(ini, record);
    // Any other Gender leaves Sex as the record already had it.
    if (ini.Gender == 0 || ini.Gender == 1)
        record.Set("Sex", ini.Gender == 0 ? "M" : "F");
}

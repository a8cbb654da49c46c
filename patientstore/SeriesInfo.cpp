#include "SeriesInfo.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

#include <QListWidget>
#include <QStringList>

#include "IniEdit.h"
#include "ModelNaming.h"
#include "PatientFolderJournal.h"
#include "PlyTextureReference.h"
#include "general/FileUtility.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/NameResolver.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

const char* const SeriesInfoFileName = "ModelSeriesInfo.ini";

namespace {

const char* const SeriesNamesSection = "SeriesNames";

// The kinds whose 00 model (and, for the arches, 96 model) makes a series, in
// the order in which a file name is matched against their codes.
const ModelType SeriesModelTypes[] = {Upper, Lower, FaceRL, FaceBS, FaceLR, FaceMH, FaceMF};

long long DayOf(platform::TDateTime date)
{
    return static_cast<long long>(std::floor(date));
}

std::string SeriesInfoPath(const std::string& patientDirectory)
{
    return platform::ResolvePath(patientDirectory, SeriesInfoFileName);
}

bool StartsWithText(const std::string& name, const std::string& prefix)
{
    return name.size() >= prefix.size() && platform::SameText(name.substr(0, prefix.size()), prefix);
}

// The directory's one canonical spelling, so two spellings compare equal.
std::string ExistingDirectory(const std::string& directory)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(directory, ec);
    if (ec || !std::filesystem::is_directory(canonical, ec))
        throw vcl::EOSError("Cannot open folder \"" + directory + "\". " + std::strerror(ENOENT), ENOENT);
    return canonical.string();
}

// Old name -> new name of every file of the series of day t in directory,
// re-dated to day s: the model files of every kind with their companions and
// the per-series files.
std::map<std::string, std::string> SeriesFileRenames(const std::string& directory, const std::string& t,
                                                     const std::string& s)
{
    std::map<std::string, std::string> renames;
    // Each file keeps its own spelling of everything but the date.
    const auto redate = [&](const SearchFileInfoSet& found, std::size_t dateAt) {
        for (const SearchFileInfo& f : found)
            renames.emplace(f.Name, f.Name.substr(0, dateAt) + s + f.Name.substr(dateAt + t.size()));
    };
    const auto search = [&](const std::string& mask) {
        SearchFileInfoSet found;
        FindFiles(found, directory, mask, 0);
        return found;
    };

    for (const char* code : ModelTypeCodes)
        redate(search(code + t + "??????" "-*.*"), std::strlen(code));
    redate(search(t + " *.tpl"), 0);
    redate(search(t + " *.idb"), 0);
    if (const auto xpd = platform::FindExistingName(directory, t + ".xpd"))
        renames.emplace(*xpd, s + xpd->substr(t.size()));
    const std::string facial = "FacialAnalysis";
    if (const auto xml = platform::FindExistingName(directory, facial + t + "000000-00.xml"))
        renames.emplace(*xml, xml->substr(0, facial.size()) + s + xml->substr(facial.size() + t.size()));
    for (const char* prefix : SeriesFilePrefixes)
        redate(search(std::string(prefix) + "-" + t + "-*"), std::strlen(prefix) + 1);
    return renames;
}

bool IsPlyName(const std::string& name)
{
    return name.size() > 4 && platform::SameText(name.substr(name.size() - 4), ".ply");
}

} // namespace

bool SeriesInfo::operator<(const SeriesInfo& other) const
{
    return DayOf(Date) < DayOf(other.Date);
}

SeriesInfoSet GetPatientDirectorySeries(const std::string& patientDirectory)
{
    std::vector<std::string> masks;
    for (ModelType type : SeriesModelTypes)
        masks.push_back(std::string(ModelTypeCodes[type]) + "????????????" "-00*");
    masks.push_back(std::string(ModelTypeCodes[Upper]) + "????????????" "-96*");
    masks.push_back(std::string(ModelTypeCodes[Lower]) + "????????????" "-96*");
    SearchFileInfoSet found;
    FindFilesMasks(found, patientDirectory, masks, 0);

    SeriesDateSet dates;
    for (const SearchFileInfo& f : found) {
        for (ModelType type : SeriesModelTypes) {
            const std::string code = ModelTypeCodes[type];
            if (!StartsWithText(f.Name, code))
                continue;
            try {
                dates.insert(DayOf(ParseSeriesDate(f.Name.substr(code.size(), 6))));
            } catch (const vcl::EConvertError&) {
                // Not a series member: its date part is no date.
            }
            break;
        }
    }
    return ReadSeriesNames(patientDirectory, dates);
}

SeriesInfoSet ReadSeriesNames(const std::string& patientDirectory, const SeriesDateSet& dates)
{
    const platform::IniFile ini(SeriesInfoPath(patientDirectory));
    SeriesInfoSet series;
    for (platform::TDateTime date : dates)
        series.insert(SeriesInfo(ini.ReadString(SeriesNamesSection, FormatSeriesDate(date), ""), date));
    return series;
}

SeriesInfoSet ReadRecordedSeriesNames(const std::string& patientDirectory, const SeriesDateSet& dates)
{
    const platform::IniFile ini(SeriesInfoPath(patientDirectory));
    SeriesInfoSet series;
    for (platform::TDateTime date : dates) {
        const std::string key = FormatSeriesDate(date);
        if (ini.ValueExists(SeriesNamesSection, key))
            series.insert(SeriesInfo(ini.ReadString(SeriesNamesSection, key, ""), date));
    }
    return series;
}

SeriesInfo GetSeriesInfo(const std::string& patientDirectory, platform::TDateTime date)
{
    const SeriesInfoSet series = ReadSeriesNames(patientDirectory, {date});
    return *series.begin();
}

namespace {

void EditSeriesNames(platform::IniFile& ini, const SeriesInfoSet& series)
{
    ini.EraseSection(SeriesNamesSection);
    for (const SeriesInfo& s : series)
        ini.WriteString(SeriesNamesSection, FormatSeriesDate(s.Date), OneIniLine(s.Name));
}

// The folder holding both (the one itself when they are the same).
std::string CommonFolder(const std::string& a, const std::string& b)
{
    std::string common = a;
    while (!(b == common || (b.size() > common.size() && b.compare(0, common.size(), common) == 0 &&
                             (b[common.size()] == '/' || common == "/")))) {
        const std::string up = platform::FolderOf(common);
        if (up == common)
            break;
        common = up;
    }
    return common;
}

} // namespace

void WriteSeriesNames(const std::string& patientDirectory, const SeriesInfoSet& series)
{
    EditIniFileAtomically(SeriesInfoPath(patientDirectory),
                          [&](platform::IniFile& ini) { EditSeriesNames(ini, series); });
}

void StageSeriesNames(PatientFolderChange& change, const std::string& patientDirectory, const SeriesInfoSet& series)
{
    change.EditIniFile(SeriesInfoPath(patientDirectory), [&](platform::IniFile& ini) { EditSeriesNames(ini, series); });
}

bool MoveSeries(const std::string& destinationDirectory, const SeriesInfo& destination,
                const std::string& sourceDirectory, platform::TDateTime sourceDate)
{
    const std::string d = ExistingDirectory(destinationDirectory);
    const std::string r = ExistingDirectory(sourceDirectory);
    // A day the file names cannot hold would name the files of another day.
    if (!SeriesDateReadsBack(destination.Date))
        throw vcl::Exception(SeriesDateRangeText());
    const bool movesFiles = DayOf(sourceDate) != DayOf(destination.Date) || d != r;

    // The names of both folders and every moved file change in one step; a
    // move between patients is journalled in the folder holding both. Where
    // no such folder can be written (the folders lie on different file
    // systems), the series is first copied into the destination and then
    // removed from the source, each folder whole after either step.
    const std::string common = CommonFolder(d, r);
    const bool shared = common != "/" && ::access(common.c_str(), W_OK) == 0;
    // Another program changing one of the two patients is waited for, and
    // named, before this change waits its turn in the folder holding both.
    if (shared) {
        SettlePatientFolder(d);
        SettlePatientFolder(r);
    }
    // The folder holding both patients is the data path, never a patient folder.
    PatientFolderChange change(shared ? common : d, shared && common != d ? "data path" : "patient directory");
    std::optional<PatientFolderChange> source;
    if (!shared)
        source.emplace(r);
    PatientFolderChange& leaving = shared ? change : *source;
    // Both patients are settled and held before anything is read from them:
    // the series is moved as it is, never half of another program's change.
    if (shared) {
        change.Lock({d, r});
    } else {
        PatientFolderChange& first = d < r ? change : *source;
        first.Lock();
        (&first == &change ? *source : change).Lock();
    }

    if (movesFiles && GetPatientDirectorySeries(d).count(destination) != 0)
        return false;
    SeriesInfoSet sourceSeries = GetPatientDirectorySeries(r);
    sourceSeries.erase(SeriesInfo("", sourceDate));

    std::map<std::string, std::string> moved;
    if (movesFiles) {
        for (const auto& [oldName, newName] :
             SeriesFileRenames(r, FormatSeriesDate(sourceDate), FormatSeriesDate(destination.Date))) {
            // A name taken in any letter case stays taken: never replace it.
            if (!platform::FindExistingName(d, newName))
                moved.emplace(oldName, newName);
        }
        for (const auto& [oldName, newName] : moved) {
            // Textured models keep pointing at their texture under its new name.
            std::string bytes;
            if (IsPlyName(newName) && platform::ReadWholeFile(r + "/" + oldName, bytes) &&
                RetargetPlyTextureBytes(bytes, moved))
                change.WriteFile(d + "/" + newName, bytes);
            else
                change.CopyFile(r + "/" + oldName, d + "/" + newName);
            leaving.Remove(r + "/" + oldName);
        }
    }

    // The destination's names as they will be: its series now, the moved
    // one (under its new name) among them.
    SeriesInfoSet destinationSeries = d == r ? sourceSeries : GetPatientDirectorySeries(d);
    destinationSeries.erase(destination);
    destinationSeries.insert(destination);
    if (d != r)
        StageSeriesNames(leaving, r, sourceSeries);
    StageSeriesNames(change, d, destinationSeries);
    change.Commit();
    if (source)
        source->Commit();
    return true;
}

SeriesDateSet GetSeriesDates(const SeriesInfoSet& series)
{
    SeriesDateSet dates;
    for (const SeriesInfo& s : series)
        dates.insert(s.Date);
    return dates;
}

std::string FormatSeriesInfo(const SeriesInfo& series)
{
    const std::string date = platform::FormatShortDate(series.Date);
    return series.Name.empty() ? date : series.Name + " (" + date + ")";
}

void FillSeriesStrings(const std::vector<SeriesInfo>& rows, QStringList* list)
{
    if (!list)
        return;
    for (const SeriesInfo& row : rows)
        list->append(platform::ToQString(FormatSeriesInfo(row)));
}

SeriesInfoSet GetCheckedSeries(const std::vector<SeriesInfo>& rows, const QListWidget* box)
{
    SeriesInfoSet checked;
    if (!box || box->count() != static_cast<int>(rows.size()))
        return checked;
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->checkState() == Qt::Checked)
            checked.insert(rows[static_cast<std::size_t>(i)]);
    return checked;
}

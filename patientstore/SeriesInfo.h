#pragma once
// The series of a patient directory: found from the model files present,
// named in "ModelSeriesInfo.ini", moved, re-dated and renamed with all their
// files. A series is identified by its day alone.
#include <set>
#include <string>
#include <vector>

#include "platform/DateTime.h"

class PatientFolderChange;
class QListWidget;
class QStringList;

struct SeriesInfo {
    std::string Name;            // free text; empty when none was recorded
    platform::TDateTime Date = 0; // the series day

    SeriesInfo() = default;
    SeriesInfo(std::string name, platform::TDateTime date) : Name(std::move(name)), Date(date) {}

    // By day alone: two records of one day are one series whatever their names.
    bool operator<(const SeriesInfo& other) const;
};

using SeriesInfoSet = std::set<SeriesInfo>;
using SeriesDateSet = std::set<platform::TDateTime>;

extern const char* const SeriesInfoFileName; // "ModelSeriesInfo.ini"

// Every series present in the directory (an upper or lower 00 or 96 model, or
// a 00 face scan, of that day), with its recorded name. A missing directory
// has none.
SeriesInfoSet GetPatientDirectorySeries(const std::string& patientDirectory);
// One record per date, named from "ModelSeriesInfo.ini" (empty when none).
SeriesInfoSet ReadSeriesNames(const std::string& patientDirectory, const SeriesDateSet& dates);
// Only the dates whose name "ModelSeriesInfo.ini" records (an empty one
// included); a date it does not mention, or a missing file, gives none.
SeriesInfoSet ReadRecordedSeriesNames(const std::string& patientDirectory, const SeriesDateSet& dates);
SeriesInfo GetSeriesInfo(const std::string& patientDirectory, platform::TDateTime date);
// Replaces the recorded names by those of the set (also empty ones); names of
// other days are dropped. All or nothing: a failed write leaves the old file.
void WriteSeriesNames(const std::string& patientDirectory, const SeriesInfoSet& series);
// The same as part of a larger change of the patient folder.
void StageSeriesNames(PatientFolderChange& change, const std::string& patientDirectory, const SeriesInfoSet& series);

// Moves the series of sourceDate in sourceDirectory to destination.Date in
// destinationDirectory under destination.Name, with its model files, their
// companions and the per-series files. The same directory and day only
// records the new name. Nothing happens, and false is returned, when the
// destination has a series on that day (also one another program saved
// there a moment before). A file whose new name is taken stays where it is;
// no file is ever replaced. Textured models keep pointing at their texture
// under its new name. Both patients are read and changed while no other
// change of them can take effect, the files and both names files in one
// step (PatientFolderChange): a failure leaves everything as it was and
// throws vcl::EOSError, as does a directory that does not exist. A
// destination day whose file names read back as another day
// (SeriesDateReadsBack) is refused before anything is read or changed
// (vcl::Exception, SeriesDateRangeText).
bool MoveSeries(const std::string& destinationDirectory, const SeriesInfo& destination,
                const std::string& sourceDirectory, platform::TDateTime sourceDate);

SeriesDateSet GetSeriesDates(const SeriesInfoSet& series);
// "Name (5/24/2021)", or the date alone for an unnamed series (user's short date).
std::string FormatSeriesInfo(const SeriesInfo& series);
// Appends FormatSeriesInfo of every row, in order.
void FillSeriesStrings(const std::vector<SeriesInfo>& rows, QStringList* list);
// The rows whose items are checked in a list filled from the same rows; empty
// when the list is missing or its item count differs from the row count.
SeriesInfoSet GetCheckedSeries(const std::vector<SeriesInfo>& rows, const QListWidget* box);

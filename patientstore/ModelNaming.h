#pragma once
// The patient directory's vocabulary: the kinds of model, the tooth segments,
// their name tables, the grammar of model file names and the "yymmdd" series
// date. A patient directory is flat; names in it compare without regard to
// case and are found with Windows wildcard masks.
#include <string>
#include <vector>

#include "platform/DateTime.h"

// The kind of a model file; each value indexes ModelTypeCodes, ModelTypeNames
// and ModelTypeShortNames. 0 and 1 are the arches, 2 to 4 the bite objects,
// 5 to 9 the face scans (5, relaxed lip, is the reference face scan).
enum ModelType : int {
    Upper = 0,
    Lower = 1,
    WaxBt = 2,
    WaxBtCR = 3,
    COModels = 4,
    FaceRL = 5,
    FaceBS = 6,
    FaceLR = 7,
    FaceMH = 8,
    FaceMF = 9,
};
constexpr int ModelTypeCount = 10;

// One tooth segment of an arch, 0 (right third molar) to 15 (left third
// molar) along the arch, then soft tissue and "no segment".
enum ModelSegmentType : int {
    FirstToothSegment = 0,
    LastToothSegment = 15,
    DentalSoftTissue = 16,
    NoSegment = 17,
};
constexpr int ToothSegmentCount = 16;

extern const char* const ModelTypeCodes[ModelTypeCount];
extern const char* const ModelTypeNames[ModelTypeCount];
extern const char* const ModelTypeShortNames[ModelTypeCount];
// Names of the segments 0 to 16; 17 has none.
extern const char* const ToothNames[DentalSoftTissue + 1];
// The number under which a segment 0 to 15 of the upper or lower model is
// stored (8, 7, ..., 1, 11, ..., 18 and 38, ..., 31, 21, ..., 28).
extern const int UpperToothNumbers[ToothSegmentCount];
extern const int LowerToothNumbers[ToothSegmentCount];
// Prefixes of the per-series files "<prefix>-yymmdd-*".
constexpr int SeriesFilePrefixCount = 2;
extern const char* const SeriesFilePrefixes[SeriesFilePrefixCount];
// The importable model formats: display names (with their masks) and extensions.
constexpr int ImportFormatCount = 3;
extern const char* const ImportFormatNames[ImportFormatCount];
extern const char* const ImportFormatExtensions[ImportFormatCount];
extern const char* const SeriesDateFormat; // "yymmdd"
// The queued message by which a drop handler starts its import after the drop returned.
extern const char* const ImportPendingMessageName;

// Model numbers with a meaning of their own.
constexpr int MainModelNumber = 0;
constexpr int FinalModelNumber = 96;
constexpr int AlternativeModelNumber = 97;

// The series date as "yymmdd"; the time of day is dropped.
std::string FormatSeriesDate(platform::TDateTime date);
// The inverse for a six-character text: throws vcl::EConvertError for a text
// that is no date, and "Error parsing series date" for the date origin.
platform::TDateTime ParseSeriesDate(const std::string& text);

// The file names give a series' year in two digits, so only a hundred years
// can be told apart: those that ParseSeriesDate places the two digits in.
struct SeriesDateYears {
    int First = 0; // 1 January of this year is the first series date
    int Last = 0;  // 31 December of this year the last
};
SeriesDateYears SeriesDateRange();
// True when the day read back from the series date's file names
// (ParseSeriesDate of FormatSeriesDate) is the same day: only such a date may
// name a series' files. Another day (a century off, say) would take the
// files of the series that the names read back as.
bool SeriesDateReadsBack(platform::TDateTime date);
// The refusal of a series date that does not read back, naming the first
// and last dates that do: "Please choose a series date from 1/1/1976 to
// 12/31/2075." (user's short date).
std::string SeriesDateRangeText();

// The model number with at least two digits (5 gives "05").
std::string FormatModelNumber(int number);
// The creation stamp "yymmddhhnnss" of a local time.
std::string FormatCreationStamp(platform::TDateTime localTime);
// The stored number of a tooth segment of an arch (Upper or Lower), -1 when
// the segment or the model kind has none.
int ToothNumber(ModelType arch, ModelSegmentType segment);

// A model file name as the store writes it: code + "yymmdd" + "000000-" +
// number (+ stamp) + extension, e.g. "Upper210524000000-00.ply".
std::string MakeModelFileName(ModelType type, platform::TDateTime seriesDate, int number,
                              const std::string& stamp = std::string(),
                              const std::string& extension = ".ply");
// The name with its extension (from the last dot of the last component) replaced.
std::string ChangeFileExtension(const std::string& name, const std::string& extension);

// The bare name (no folder) of the ".ply" model file of that kind, day and
// number in the patient directory, or "" when none exists. Not exact also
// finds names with a twelve-digit creation stamp and then takes the greatest
// (newest) name; root looks for "r" + number. A model whose ".ini" companion
// alone exists still gives its ".ply" name.
std::string FindModelFile(const std::string& patientDirectory, ModelType type, platform::TDateTime seriesDate,
                          int number, bool exact, bool root);
// The main model of a kind in a series: the 96, then the 97, then the
// stamped or plain 00 model; "" when there is none.
std::string FindMainModelFile(const std::string& patientDirectory, ModelType type, platform::TDateTime seriesDate);
// The same choice among the bare names of a folder as it will be (names in
// any letter case); the name as one of them spells it, with ".ply".
std::string FindMainModelFileAmong(const std::vector<std::string>& names, ModelType type,
                                   platform::TDateTime seriesDate);

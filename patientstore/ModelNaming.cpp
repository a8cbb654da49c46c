/*
 * Holds the name tables indexed by ModelType and segment, and turns series dates, model numbers
 * and creation stamps into the parts of a model file name. A name is built as type code + yymmdd +
 * "000000-" + two-digit number (+ stamp) + extension. It is found again with a wildcard mask of
 * the same shape, in which the time and the stamp are "?" runs. FindMainModel fixes the order of
 * preference (96, 97, then 00). FindMainModelFile (on disk) and FindMainModelFileAmong (in a list
 * of names) both pass their own search to it, so the two choose alike.
 */
#include "ModelNaming.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "general/FileUtility.h"
#include "general/Threadcleanup.h"
#include "platform/NameResolver.h"
#include "platform/VclExceptions.h"
#include "platform/Wildcard.h"

// The order must follow ModelType: ModelTypeCodes[Upper] is "Upper", and the code is the leading
// text of every file name of that kind.
const char* const ModelTypeCodes[ModelTypeCount] = {
    "Upper", "Lower", "WaxBt", "WaxBtCR", "COModels", "FaceRL", "FaceBS", "FaceLR", "FaceMH", "FaceMF",
};

const char* const ModelTypeNames[ModelTypeCount] = {
    "Upper Model",
    "Lower Model",
    "CO Bite Registration",
    "CR Bite Registration",
    "Models in CO",
    "Relaxed Lip Face Scan",
    "Full Smile Face Scan",
    "Lip Retractors Face Scan",
    "Mouth Halfway Open Face Scan",
    "Mouth Fully Open Face Scan",
};

const char* const ModelTypeShortNames[ModelTypeCount] = {
    "Upper", "Lower", "CO Bite", "CR Bite", "CO Models",
    "Relaxed Lip", "Full Smile", "Lip Retractors", "Mouth Halfway", "Mouth Fully",
};

// Indexed by ModelSegmentType, so entry 16 names DentalSoftTissue; NoSegment (17) lies past the
// end and must not be looked up.
const char* const ToothNames[DentalSoftTissue + 1] = {
    "Right 3rd Molar",     "Right 2nd Molar",      "Right 1st Molar",       "Right 2nd Premolar",
    "Right 1st Premolar",  "Right Cuspid",         "Right Lateral Incisor", "Right Central Incisor",
    "Left Central Incisor", "Left Lateral Incisor", "Left Cuspid",          "Left 1st Premolar",
    "Left 2nd Premolar",   "Left 1st Molar",       "Left 2nd Molar",        "Left 3rd Molar",
    "Dental Soft Tissue",
};

// Entry i is the stored number of segment i: upper segment 7 (right central incisor) is 1 and
// segment 8 (left central incisor) is 11.
const int UpperToothNumbers[ToothSegmentCount] = {8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14, 15, 16, 17, 18};
const int LowerToothNumbers[ToothSegmentCount] = {38, 37, 36, 35, 34, 33, 32, 31, 21, 22, 23, 24, 25, 26, 27, 28};

const char* const SeriesFilePrefixes[SeriesFilePrefixCount] = {"IDB", "ALI"};

const char* const ImportFormatNames[ImportFormatCount] = {
    "Stereolithography File Format (*.stl)",
    "Stanford Polygon File Format (*.ply)",
    "Alias Wavefront Object (*.obj)",
};
const char* const ImportFormatExtensions[ImportFormatCount] = {"stl", "ply", "obj"};

const char* const SeriesDateFormat = "yymmdd";

const char* const ImportPendingMessageName = "UWM_IMPORT_PENDING-{52092D4A-3D09-43A5-AD64-F49D300181EB}";

std::string FormatSeriesDate(platform::TDateTime date)
{
    return platform::FormatDate(date, SeriesDateFormat);
}

platform::TDateTime ParseSeriesDate(const std::string& text)
{
    // A part past the end of the text is empty, so a short text such as "2105" becomes "21/05/"
    // and is left to ParseDate to refuse, with no read past the string.
    auto part = [&](std::size_t from) { return from < text.size() ? text.substr(from, 2) : std::string(); };
    const platform::TDateTime date = zelutil::ParseDate(part(0) + "/" + part(2) + "/" + part(4), "yy/mm/dd");
    // A result of zero, the date origin, is taken as a failed reading.
    if (date == 0)
        throw vcl::EConvertError("Error parsing series date");
    return date;
}

SeriesDateYears SeriesDateRange()
{
    // Asked of the reading itself, so that the range and the names can
    // never disagree.
    SeriesDateYears years;
    // Each two-digit year is read back on 1 January. The smallest and largest results bound the
    // hundred years whichever yy they come from, since the century may wrap inside 00 to 99.
    for (int yy = 0; yy < 100; ++yy) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d0101", yy);
        int year = 0, month = 0, day = 0;
        platform::DecodeDate(ParseSeriesDate(text), year, month, day);
        // At yy == 0 both bounds take the first year read.
        if (yy == 0 || year < years.First)
            years.First = year;
        if (yy == 0 || year > years.Last)
            years.Last = year;
    }
    return years;
}

bool SeriesDateReadsBack(platform::TDateTime date)
{
    try {
        // floor drops the time of day on both sides, so only the day has to survive the trip. A
        // date a century outside the range gives the same six digits, reads back a century away
        // and fails.
        return std::floor(ParseSeriesDate(FormatSeriesDate(date))) == std::floor(date);
    } catch (const vcl::EConvertError&) {
        // A text that cannot be read back at all counts as not reading back.
        return false;
    }
}

std::string SeriesDateRangeText()
{
    const SeriesDateYears years = SeriesDateRange();
    return "Please choose a series date from " + platform::FormatShortDate(platform::EncodeDate(years.First, 1, 1)) +
           " to " + platform::FormatShortDate(platform::EncodeDate(years.Last, 12, 31)) + ".";
}

std::string FormatModelNumber(int number)
{
    char text[16];
    // "%.2d" pads to two digits but never truncates: 5 gives "05", 123 gives "123".
    std::snprintf(text, sizeof text, "%.2d", number);
    return text;
}

std::string FormatCreationStamp(platform::TDateTime localTime)
{
    int hour, minute, second, ms;
    platform::DecodeTime(localTime, hour, minute, second, ms);
    char time[8];
    // Six digits and the terminator fill seven of the eight bytes. 14:03:09 gives "140309", which
    // follows yymmdd to make the twelve-character stamp.
    std::snprintf(time, sizeof time, "%02d%02d%02d", hour, minute, second);
    return FormatSeriesDate(localTime) + time;
}

int ToothNumber(ModelType arch, ModelSegmentType segment)
{
    // The range test comes first because both tables hold only the sixteen tooth segments;
    // DentalSoftTissue and NoSegment give -1.
    if (segment < FirstToothSegment || segment > LastToothSegment)
        return -1;
    if (arch == Upper)
        return UpperToothNumbers[segment];
    if (arch == Lower)
        return LowerToothNumbers[segment];
    return -1;
}

std::string MakeModelFileName(ModelType type, platform::TDateTime seriesDate, int number, const std::string& stamp,
                              const std::string& extension)
{
    // The time part is always the literal "000000". With no stamp, Upper and number 0 give "Upper"
    // + yymmdd + "000000-00.ply".
    return std::string(ModelTypeCodes[type]) + FormatSeriesDate(seriesDate) + "000000-" + FormatModelNumber(number) +
           stamp + extension;
}

std::string ChangeFileExtension(const std::string& name, const std::string& extension)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" gains the extension
    // ("a.b/c.ply") instead of losing "b/c".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + extension;
    return name.substr(0, dot) + extension;
}

namespace {

// "?" runs before the extension also match nothing, so a search that is not
// exact finds the plain and the stamped names; the stamped sort last.
std::string ModelFileMask(ModelType type, platform::TDateTime seriesDate, int number, bool exact, bool root)
{
    return std::string(ModelTypeCodes[type]) + FormatSeriesDate(seriesDate) + "??????" "-" + (root ? "r" : "") +
           FormatModelNumber(number) + (exact ? "" : "????????????");
}

// The first name that find gives for the 96, the 97, the stamped or plain 00
// and the plain 00 model.
std::string FindMainModel(const std::function<std::string(int number, bool exact)>& find)
{
    struct Attempt {
        int number;
        bool exact;
    };
    // The order is the preference. The non-exact search for 00 already takes the stamped name, and
    // the exact 00 is tried last.
    static const Attempt attempts[] = {
        {FinalModelNumber, false}, {AlternativeModelNumber, false}, {MainModelNumber, false}, {MainModelNumber, true}};
    // The first non-empty name wins, and later numbers are not searched.
    for (const Attempt& a : attempts) {
        std::string name = find(a.number, a.exact);
        if (!name.empty())
            return name;
    }
    return std::string();
}

} // namespace

std::string FindModelFile(const std::string& patientDirectory, ModelType type, platform::TDateTime seriesDate,
                          int number, bool exact, bool root)
{
    const std::string mask = ModelFileMask(type, seriesDate, number, exact, root);
    SearchFileInfoSet found;
    // Both masks are searched, so a model that has only its .ini still counts as present.
    FindFilesMasks(found, patientDirectory, {mask + ".ply", mask + ".ini"}, 0);
    if (found.empty())
        return std::string();
    // Reuse the spelling on disk when the model exists as "....PLY".
    const std::string name = ChangeFileExtension(found.rbegin()->Name, ".ply");
    // The last entry of the found set is taken; if both the .ply and the .ini of one model are
    // found, they give the same name. When no file is spelled like name, name itself is returned.
    return platform::FindExistingName(patientDirectory, name).value_or(name);
}

std::string FindMainModelFile(const std::string& patientDirectory, ModelType type, platform::TDateTime seriesDate)
{
    return FindMainModel(
        [&](int number, bool exact) { return FindModelFile(patientDirectory, type, seriesDate, number, exact, false); });
}

std::string FindMainModelFileAmong(const std::vector<std::string>& names, ModelType type,
                                   platform::TDateTime seriesDate)
{
    // Same masks and preference as FindMainModelFile, but the match is picked from names by plain
    // string comparison and returned as names spells it.
    return FindMainModel([&](int number, bool exact) {
        const std::string mask = ModelFileMask(type, seriesDate, number, exact, false);
        const std::string* last = nullptr;
        for (const std::string& name : names) {
            // A .ply or .ini match counts, and the greatest match is kept. A stamped name beats
            // the plain one because a stamp digit sorts after the "." that follows the plain
            // number.
            if ((platform::MatchesMask(name, mask + ".ply") || platform::MatchesMask(name, mask + ".ini")) &&
                (!last || name > *last))
                last = &name;
        }
        return last ? ChangeFileExtension(*last, ".ply") : std::string();
    });
}

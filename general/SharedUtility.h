#pragma once
// Utilities both programs share: the product's data folders and the shared
// settings file "CX.ini", folder and file helpers, starting other programs
// (hidden and waited for under the progress window), the single-instance
// lock, the start of the application style and a few display helpers.
// Paths are UTF-8; folders returned without a trailing "/" unless stated.
#include <memory>
#include <string>
#include <vector>

#include "FileUtility.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"

class QLineEdit;
class QRect;
class QWidget;

namespace platform {
class SingleInstanceLock;
}
namespace zelutil {
class ProgressCallback;
}

// "Calyxa 3D" in the common data folder, made when missing.
std::string GetCommonDataFolder();
// "Calyxa 3D" in the local data folder, made when missing.
std::string GetLocalDataFolder();
// Full path of "CX.ini" in the common data folder (the file is not made).
std::string GetSharedIniPath();
// The running program's folder, absolute, ending in "/".
std::string GetApplicationDirectory();

// The keys of "CX.ini", section "Main", and their defaults when missing.
namespace cxini {
constexpr const char* Section = "Main";
constexpr const char* DataPath = "DataPath";
constexpr const char* DataBase = "DataBase";
constexpr const char* FormID = "FormID";
constexpr const char* AutoID = "AutoID";
constexpr const char* ShowAnalysis = "ShowAnalysis";
constexpr const char* CustomAnalysis = "CustomAnalysis";
constexpr const char* DefaultFormID = "#4";
constexpr bool DefaultAutoID = true;
constexpr int DefaultShowAnalysis = 0;
} // namespace cxini

// "CX.ini" as the programs read it. CustomAnalysis defaults to the hint the
// caller's button would copy, so the caller passes it.
struct SharedSettings {
    std::string DataPath;  // data folder of the patient directories, ends in "/"; "" when unset
    std::string DataBase;  // database folder, ends in "/"; "" when unset
    std::string FormID = cxini::DefaultFormID;
    bool AutoID = cxini::DefaultAutoID;
    int ShowAnalysis = cxini::DefaultShowAnalysis; // 0, 1 or 2
    std::string CustomAnalysis;
};
SharedSettings ReadSharedSettings(const std::string& customAnalysisDefault = {});

// Creates folder and its missing parents; true only when this call created
// folder itself (an existing folder and "" give false).
bool ForceDirectoryPath(const std::string& folder);
// Deletes everything inside folder, and folder itself when removeFolder;
// stops at the first failure. True when something failed (a missing folder
// fails only when its removal was asked for).
bool DeleteDirectoryTree(const std::string& folder, bool removeFolder);
// Deletes the ordinary files of folder matching the wildcard mask; failures ignored.
void DeleteFilesMatching(const std::string& folder, const std::string& mask);
// Appends the name of each entry in the set's order; strings is not cleared.
void FillStringsWithFileNames(std::vector<std::string>& strings, const SearchFileInfoSet& files);
// True when an entry of folder (files and folders, not recursive) was last
// written strictly later than utcTime.
bool HasFilesModifiedAfter(const std::string& folder, platform::TDateTime utcTime);
// The path when it names an existing entry (Linux has no short names), else "".
std::string ExpandLongPathName(const std::string& path);
// Copies source over destination; a failure leaves destination as it was.
bool CopyFileOverwrite(const std::string& source, const std::string& destination);

// Splits a parameter text into arguments by the Windows command-line rules
// (blanks separate, double quotes group, backslashes escape quotes only).
std::vector<std::string> SplitParameters(const std::string& parameters);
// The parameter text of one argument by the same rules, in double quotes:
// SplitParameters gives the argument back exactly, whatever it holds.
std::string QuotedParameter(const std::string& argument);

// Opens file: a link ("mailto:", "http:", "https:") goes to the desktop's URL
// handler, an executable program is started with the parameters, anything
// else goes to the desktop's handler. Does not wait. Throws vcl::EOSError
// when nothing could be started.
void ShellExecuteOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                      bool show);
// The same with the program's arguments as they are: each reaches the
// program unchanged, whatever characters it holds.
void ShellExecuteOpen(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder,
                      bool show);
// Runs program with args and waits for it, reporting through progress (a
// creeping bar: 0.75 after about three seconds). A cancel terminates the
// child and throws zelutil::CanceledException, also when it had just ended.
// Returns the exit code; a program that cannot be started throws
// vcl::EOSError. A hidden program's output is discarded. A document that is
// not a program is handed to the desktop's handler and 0 returned at once.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, bool show, zelutil::ProgressCallback* progress);
// The same with a parameter text (SplitParameters).
int RunProgramAndWait(const std::string& program, const std::string& parameters, const std::string& folder,
                      bool show, zelutil::ProgressCallback* progress);

// The text shown when another instance holds the lock.
extern const char* const AnotherInstanceMessage;
// Takes the program's single-instance lock; when another instance holds it
// (or the lock cannot be taken) shows AnotherInstanceMessage and returns null.
std::unique_ptr<platform::SingleInstanceLock> AcquireSingleInstanceMutex(const platform::Guid& guid);

// The style version text that names this build's style cache files.
extern const char* const StyleVersionText;
// The name of the embedded style.
extern const char* const EmbeddedStyleName;
// Loads the embedded style for the screen's density through the style cache
// ("StyleCache-VLD3D" in the local data folder) and makes it the active style.
// Call once, after the QApplication exists and before the first form.
void ApplyApplicationStyle();

// Whole years and months from one date to another ("2 yrs   1 Mo ").
std::string FormatAge(bool shortUnits, bool numbersOnly, platform::TDateTime from, platform::TDateTime to);
// The edit's text as a whole number (rounded, halves away from zero), the
// default when it is no number or out of int range; the edit then shows it.
int ReadIntegerEdit(QLineEdit* edit, int defaultValue);
// value rounded to the nearest multiple of step, halves away from zero.
double RoundToMultiple(double value, double step);
// Writes a 24-bit BMP of the area (screen coordinates) or of the window (or
// of the whole screen when window is null).
void CaptureWindowToBitmapFile(QWidget* window, const QRect* area, const char* path);

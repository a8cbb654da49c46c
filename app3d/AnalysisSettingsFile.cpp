/*
 * Readies the analysis settings file that sits beside a patient directory before a load.
 * SanitizeAnalysisIni drops every line that starts with '=', and AnalysisSettingsPath finds the
 * file in the directory's parent folder. PrepareAnalysisSettings runs three steps in order: clean,
 * merge from the copy in the program folder, then sort.
 */
#include "AnalysisSettingsFile.h"

#include "general/AnalysisSettings.h"
#include "general/PathUtility.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/NameResolver.h"

const char* const AnalysisSettingsFileName = "DUVadidudo.INI";

bool SanitizeAnalysisIni(const std::string& path)
{
    std::string bytes;
    if (!platform::IsRegularFile(path) || !platform::ReadWholeFile(path, bytes))
        return false;
    std::string kept;
    kept.reserve(bytes.size());
    bool changed = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A '\n' stays with its line, and a last line without one ends at the file's end. For
        // example, "a=1\n=x\nb" keeps "a=1\n" and "b" and sets changed.
        end = end == std::string::npos ? bytes.size() : end + 1;
        // start < size guarantees the line is non-empty, so bytes[start] is in range. A lone "\n"
        // line is kept.
        if (bytes[start] == '=')
            changed = true;
        else
            kept.append(bytes, start, end - start);
        start = end;
    }
    if (!changed)
        return false;
    // Reached only when a line was dropped, so an unchanged file is never rewritten.
    platform::WriteFileAtomically(path, kept);
    return true;
}

std::string AnalysisSettingsPath(const std::string& patientDirectory)
{
    // The trailing slash is removed first, so "/p/Ann/" and "/p/Ann" both give the parent folder
    // "/p".
    const std::string parent = platform::FolderOf(platform::WithoutTrailingSlash(patientDirectory));
    return platform::ResolvePath(parent, AnalysisSettingsFileName);
}

void PrepareAnalysisSettings(const std::string& patientDirectory, const std::string& programFolder)
{
    const std::string path = AnalysisSettingsPath(patientDirectory);
    // Cleaning comes before merging and sorting, so neither later step reads a line with an empty
    // key.
    SanitizeAnalysisIni(path);
    zelutil::MergeAnalysisDataFile(platform::ResolvePath(programFolder, AnalysisSettingsFileName), path);
    zelutil::SortAnalysisDataFile(path);
}

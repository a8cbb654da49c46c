#pragma once
// Sorting and merging of the analysis settings file ("DUVadidudo.INI"): the
// copy in the data folder gains the keys of the copy beside the program and
// keeps its analysis sections sorted by key.
//
// The file is worked on as its lines, not through the INI class: keys that
// differ only in letter case, and repeated keys, each keep their own line and
// value, and each file operation rewrites the file once, atomically, so an
// interruption leaves either the old or the new file.
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace zelutil {

// The six analysis sections, in the order in which they are handled.
const std::vector<std::string>& AnalysisSections();

// An INI file as its lines (UTF-8, without line ends), read and written as
// the INI class reads and writes them.
class IniLines {
public:
    // Reads path; any line end, bytes that are not UTF-8 read as Windows-1252.
    // Throws vcl::EFOpenError when the file cannot be read.
    static IniLines Load(const std::string& path);
    // Writes the lines with CRLF ends through a temporary file and a rename.
    void Save(const std::string& path) const;

    explicit IniLines(std::vector<std::string> lines = {}) { doc_.lines = std::move(lines); }
    const std::vector<std::string>& Lines() const { return doc_.lines; }
    std::vector<std::string>& Lines() { return doc_.lines; }

    bool SectionExists(const std::string& section) const;
    // Key names of the section in file order (repeats included).
    std::vector<std::string> ReadSection(const std::string& section) const;
    // True when the section holds the key, compared without regard to case.
    bool ValueExists(const std::string& section, const std::string& key) const;

private:
    explicit IniLines(platform::IniDocument doc) : doc_(std::move(doc)) {}
    platform::IniDocument doc_;
};

// Sorts the key lines of section by key (case-insensitive, stable); each line
// keeps its value. Returns true when the order changed. Null or a missing
// section: nothing happens.
bool SortIniSection(IniLines* ini, const std::string& section);
// Adds to target every key line of source's section whose key the target's
// section lacked (case-insensitive), at the end of that section. Existing
// values never change. Returns true when anything was added.
bool MergeIniSection(const IniLines* source, IniLines* target, const std::string& section);

// Sorts the six analysis sections of the file at path; before the first sort
// a backup path + ".orig" is made. A missing file is left alone.
void SortAnalysisDataFile(const std::string& path);
// Merges the six analysis sections of "from" into "into"; a missing "into"
// becomes a copy of "from". A missing "from" does nothing.
void MergeAnalysisDataFile(const std::string& from, const std::string& into);

} // namespace zelutil

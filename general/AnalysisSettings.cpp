/*
 * Works on INI files as lists of text lines. FindSection finds a section's span through the
 * platform helpers, KeyLines picks out its key lines, and SortIniSection and MergeIniSection
 * rewrite the lines held by an IniLines in memory. The file-level functions load a file, apply one
 * operation to each analysis section in turn, and save once, only when some section changed. Keys
 * are compared without regard to letter case through the platform text comparisons.
 */
#include "AnalysisSettings.h"

#include <algorithm>

#include "PathUtility.h"
#include "SharedUtility.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace zelutil {

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    return platform::SameText(a, b);
}

bool LessName(const std::string& a, const std::string& b)
{
    return platform::CompareText(a, b) < 0;
}

struct Span {
    std::size_t header; // index of the "[section]" line
    std::size_t end;    // one past the section's last line
};

// The header index is taken as one before the first line FindIniSection reports, so a section's
// lines run from header + 1 up to end.
bool FindSection(const std::vector<std::string>& lines, const std::string& section, Span& span)
{
    std::size_t first = 0, last = 0;
    if (!platform::FindIniSection(lines, section, first, last))
        return false;
    span = {first - 1, last};
    return true;
}

struct KeyLine {
    std::string key;
    std::string line;
};

// Only lines that IsIniKeyLine accepts are listed, each paired with its whole text. Repeated keys
// each get their own entry.
std::vector<KeyLine> KeyLines(const std::vector<std::string>& lines, const Span& span)
{
    std::vector<KeyLine> keys;
    std::string key;
    for (std::size_t i = span.header + 1; i < span.end; ++i)
        if (platform::IsIniKeyLine(lines[i], &key))
            keys.push_back({key, lines[i]});
    return keys;
}

using platform::IsRegularFile;

} // namespace

const std::vector<std::string>& AnalysisSections()
{
    static const std::vector<std::string> sections = {"AnalysisData",  "MeasurementsData",  "LinesData",
                                                      "XAnalysisData", "XMeasurementsData", "XLinesData"};
    return sections;
}

IniLines IniLines::Load(const std::string& path)
{
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes))
        throw vcl::EFOpenError("Cannot open file \"" + path + "\".");
    return IniLines(platform::IniDocument::Parse(bytes));
}

void IniLines::Save(const std::string& path) const
{
    platform::WriteFileAtomically(path, doc_.Serialise());
}

bool IniLines::SectionExists(const std::string& section) const
{
    Span span{};
    return FindSection(doc_.lines, section, span);
}

std::vector<std::string> IniLines::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    Span span{};
    if (FindSection(doc_.lines, section, span))
        for (const KeyLine& k : KeyLines(doc_.lines, span))
            keys.push_back(k.key);
    return keys;
}

bool IniLines::ValueExists(const std::string& section, const std::string& key) const
{
    for (const std::string& k : ReadSection(section))
        if (SameName(k, key))
            return true;
    return false;
}

bool SortIniSection(IniLines* ini, const std::string& section)
{
    Span span{};
    if (!ini || !FindSection(ini->Lines(), section, span))
        return false;
    std::vector<std::string>& lines = ini->Lines();
    std::vector<KeyLine> keys = KeyLines(lines, span);
    if (keys.empty())
        return false;
    std::vector<KeyLine> sorted = keys;
    // The sort is stable, so keys that match without regard to case keep their file order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KeyLine& a, const KeyLine& b) { return LessName(a.key, b.key); });
    // When the key order is unchanged, the lines are not touched and the section does not count as
    // changed.
    if (std::equal(keys.begin(), keys.end(), sorted.begin(),
                   [](const KeyLine& a, const KeyLine& b) { return a.key == b.key; }))
        return false;

    // The section is written anew: its key lines in order, then the blank
    // lines that separated it from the next section.
    std::size_t tail = span.end;
    while (tail > span.header + 1 && Trim(lines[tail - 1]).empty())
        --tail;
    std::vector<std::string> body;
    for (const KeyLine& k : sorted)
        body.push_back(k.line);
    body.insert(body.end(), lines.begin() + static_cast<std::ptrdiff_t>(tail),
                lines.begin() + static_cast<std::ptrdiff_t>(span.end));
    // Everything after the header is erased first, then the new body is inserted at the same
    // index.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span.header + 1),
                lines.begin() + static_cast<std::ptrdiff_t>(span.end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(span.header + 1), body.begin(), body.end());
    return true;
}

bool MergeIniSection(const IniLines* source, IniLines* target, const std::string& section)
{
    Span from{};
    if (!source || !target || !FindSection(source->Lines(), section, from))
        return false;

    std::vector<std::string>& lines = target->Lines();
    Span into{};
    std::vector<KeyLine> present;
    // When the target lacks the section, present stays empty and every source key line is added.
    if (FindSection(lines, section, into))
        present = KeyLines(lines, into);

    std::vector<std::string> added;
    for (const KeyLine& k : KeyLines(source->Lines(), from)) {
        // Each source key is checked only against the target's existing keys. A key that repeats
        // in the source is therefore added once per repeat.
        const bool known = std::any_of(present.begin(), present.end(),
                                       [&](const KeyLine& p) { return SameName(p.key, k.key); });
        if (!known)
            added.push_back(k.line);
    }
    if (added.empty())
        return false;

    std::size_t at;
    if (FindSection(lines, section, into)) {
        // New keys go after the section's last non-blank line.
        at = into.end;
        while (at > into.header + 1 && Trim(lines[at - 1]).empty())
            --at;
    } else {
        // A missing section is appended to the end of the file, and its keys go right after the
        // new header.
        lines.push_back("[" + section + "]");
        at = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    return true;
}

void SortAnalysisDataFile(const std::string& path)
{
    if (!IsRegularFile(path))
        return;
    const std::string backup = path + ".orig";
    // The backup is made only when none exists, so it keeps the file as it was before the first
    // sort.
    if (!IsRegularFile(backup))
        CopyFileOverwrite(path, backup); // a failed copy is not reported

    IniLines ini = IniLines::Load(path);
    bool changed = false;
    for (const std::string& section : AnalysisSections())
        changed = SortIniSection(&ini, section) || changed;
    if (changed)
        ini.Save(path);
}

void MergeAnalysisDataFile(const std::string& from, const std::string& into)
{
    if (!IsRegularFile(from))
        return;
    if (!IsRegularFile(into)) {
        // With no target to merge into, the whole source file is copied.
        CopyFileOverwrite(from, into);
        return;
    }
    // Load throws EFOpenError for a file it cannot read, and the error reaches the caller.
    const IniLines source = IniLines::Load(from);
    IniLines target = IniLines::Load(into);
    bool changed = false;
    for (const std::string& section : AnalysisSections())
        changed = MergeIniSection(&source, &target, section) || changed;
    if (changed)
        target.Save(into);
}

} // namespace zelutil

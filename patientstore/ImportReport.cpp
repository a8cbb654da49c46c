/*
 * Makes the rows of the archive import report, lets import callbacks add notes to the row of the
 * archive under way, sorts file names by their last extension, and builds the open-dialog filter
 * strings from the ImportFormatNames and ImportFormatExtensions tables. ImportRowNotes points the
 * shared note target at one archive's string while it lives and then restores the one before.
 */
#include "ImportReport.h"

#include "ModelNaming.h"
#include "RefusalLog.h"
#include "general/Exceptions.h"
#include "platform/Strings.h"

const char* const ImportSucceededMessage = "Successful.";

ImportError MakeImportSuccess(const std::string& archive)
{
    return ImportError(archive, ImportSucceededMessage, true);
}

ImportError MakeImportFailure(const std::string& archive, const std::string& message)
{
    // The result dialog shows the row once; the log keeps why.
    LogRefusedFile(archive, message);
    return ImportError(archive, message, false);
}

ImportError MakeImportCanceled(const std::string& archive)
{
    // The row's message is whatever zelutil::CanceledException reports, so it matches the
    // exception's own text.
    ImportError row(archive, zelutil::CanceledException().what(), false);
    row.Canceled = true;
    return row;
}

namespace {

// Null outside an ImportRowNotes scope, which is why AddImportRowNote does nothing there.
std::string* CurrentRowNotes = nullptr; // GUI thread only

} // namespace

void AddImportRowNote(const std::string& note)
{
    if (CurrentRowNotes && !note.empty())
        *CurrentRowNotes += (CurrentRowNotes->empty() ? "" : "  ") + note;
}

// Scopes nest: each saves the outer target and its destructor restores it, so they must end in
// reverse order.
ImportRowNotes::ImportRowNotes(std::string* notes) : previous_(CurrentRowNotes)
{
    CurrentRowNotes = notes;
}

ImportRowNotes::~ImportRowNotes()
{
    CurrentRowNotes = previous_;
}

std::string LastExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash is in a directory name, so "a.b/c" gives "" while "x/c.VLD"
    // gives ".VLD".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

bool IsArchiveFileName(const std::string& path)
{
    return platform::SameText(LastExtension(path), ".vld");
}

bool IsModelFileName(const std::string& path)
{
    const std::string ext = LastExtension(path);
    for (const char* known : ImportFormatExtensions)
        if (platform::SameText(ext, std::string(".") + known))
            return true;
    return false;
}

bool CanImportFiles(const std::set<std::string>& files, bool allowModels, bool allowArchives)
{
    for (const std::string& file : files) {
        // The first file that qualifies decides; an empty set gives false.
        if (allowArchives && IsArchiveFileName(file))
            return true;
        if (allowModels && IsModelFileName(file))
            return true;
    }
    return false;
}

std::string BuildModelFormatFilter()
{
    std::string filter;
    for (int i = 0; i < ImportFormatCount; ++i) {
        // Entries alternate description and pattern, e.g. "Name0|*.ext0|Name1|*.ext1".
        if (i > 0)
            filter += "|";
        filter += std::string(ImportFormatNames[i]) + "|*." + ImportFormatExtensions[i];
    }
    return filter;
}

std::string BuildSupportedFormatsFilter(bool withArchives)
{
    std::string filter = "All supported formats|";
    for (int i = 0; i < ImportFormatCount; ++i) {
        if (i > 0)
            filter += ";";
        filter += std::string("*.") + ImportFormatExtensions[i];
    }
    if (withArchives)
        filter += ";*.vld";
    return filter;
}

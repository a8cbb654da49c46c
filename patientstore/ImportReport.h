#pragma once
// What the import entry, its dialogs and the windows that accept dropped files
// share: the rows of the archive import report, the three callbacks through
// which a program chooses the receiving patient directory, and the file kinds.
#include <set>
#include <string>
#include <vector>

// One row of the archive import report.
struct ImportError {
    std::string Path;    // the archive
    std::string Message; // "Successful." or the text of the error that ended it
    bool Success = false;
    bool Canceled = false; // not imported because the person canceled: no failure

    ImportError() = default;
    ImportError(std::string path, std::string message, bool success)
        : Path(std::move(path)), Message(std::move(message)), Success(success) {}
};
// One row per archive, in the order of import.
using ImportErrorList = std::vector<ImportError>;

// The message of a success row.
extern const char* const ImportSucceededMessage;
ImportError MakeImportSuccess(const std::string& archive);
// A failure row; why the archive failed is also written to the program log.
ImportError MakeImportFailure(const std::string& archive, const std::string& message);
// The row of an archive the person canceled ("The operation was canceled by
// the user."): it failed at nothing.
ImportError MakeImportCanceled(const std::string& archive);

// Words that an import callback adds to the row of the archive under way
// (what it made for the archive that the person should know of), said
// after the row's outcome. Outside an archive's import nothing happens.
void AddImportRowNote(const std::string& note);
// Collects the notes of one archive's import into *notes while it lives.
class ImportRowNotes {
public:
    explicit ImportRowNotes(std::string* notes);
    ~ImportRowNotes();
    ImportRowNotes(const ImportRowNotes&) = delete;
    ImportRowNotes& operator=(const ImportRowNotes&) = delete;

private:
    std::string* previous_;
};

// The patient directory an extracted archive (or, with "", the model files)
// belongs to; "" for none. It may throw zelutil::CanceledException when the
// person declines that directory for the archive: the archive is cancelled.
using PatientInfoCallback = std::string (*)(void* userData, std::string sourceDirectory);
// The patient directory that receives an archive's series (called with the
// extracted directory) or the model files (called with ""); "" cancels.
using TargetDirectoryCallback = std::string (*)(void* userData, std::string sourceDirectory);
// Called once when anything was imported.
using ImportDoneCallback = void (*)(void* userData);

// True when a file has (in any letter case) the extension ".vld" (with
// allowArchives) or ".stl", ".ply", ".obj" (with allowModels); only the last
// extension of a name counts.
bool CanImportFiles(const std::set<std::string>& files, bool allowModels, bool allowArchives);
// True for a patient archive name / a model file name (last extension, any case).
bool IsArchiveFileName(const std::string& path);
bool IsModelFileName(const std::string& path);
// The last extension of the name's last component, with its dot; "" for none.
std::string LastExtension(const std::string& path);

// "Stereolithography File Format (*.stl)|*.stl|...|Alias Wavefront Object (*.obj)|*.obj"
std::string BuildModelFormatFilter();
// "All supported formats|*.stl;*.ply;*.obj" and, with archives, ";*.vld".
std::string BuildSupportedFormatsFilter(bool withArchives);

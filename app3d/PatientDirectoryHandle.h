#pragma once
// The patient directory a VLD3D session works on: a plain patient directory,
// or the extracted copy of a patient archive that is written back into the
// archive when the session changed it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/DateTime.h"

class TempDirectory;
namespace zelutil {
class ProgressCallback;
}

namespace CX3D {

class PatientDirectoryHandle {
public:
    PatientDirectoryHandle();
    PatientDirectoryHandle(std::string directory, bool openedWithDX, bool temporary);
    virtual ~PatientDirectoryHandle();
    PatientDirectoryHandle(const PatientDirectoryHandle&) = delete;
    PatientDirectoryHandle& operator=(const PatientDirectoryHandle&) = delete;

    // False for a plain directory.
    virtual bool IsModified() const;
    // Called once the session has opened the directory; a plain directory
    // keeps nothing of it.
    virtual void SetOpenedState();
    // A plain directory has nothing to write back: reports 1.0 and returns.
    virtual void SaveChanges(zelutil::ProgressCallback& progress);

    // The directory with a trailing "/"; every user takes it from here.
    std::string DirectoryWithBackslash() const;

    std::string directory; // as the start-up option held it
    bool openedWithDX = false; // the main window then offers New and Open Patient
    bool temporary = false;    // an extracted archive: the Tools button stays hidden
};

// One entry of the extracted folder as it was right after the extraction.
struct ExtractedEntry {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // last write, nanoseconds since the epoch
    bool folder = false;
    bool operator==(const ExtractedEntry& o) const
    {
        return size == o.size && modifiedNs == o.modifiedNs && folder == o.folder;
    }
};
using ExtractedListing = std::map<std::string, ExtractedEntry>;
// Names, sizes and times of the folder's entries (not recursive, links not followed).
ExtractedListing ListExtractedFolder(const std::string& folder);

class PatientArchiveHandle : public PatientDirectoryHandle {
public:
    // Makes the work folder the archive is extracted into.
    explicit PatientArchiveHandle(std::string archivePath);
    ~PatientArchiveHandle() override;

    // Right after the extraction: records the time (UTC) and what the folder
    // holds, which IsModified compares with.
    void SetExtractionTime();
    platform::TDateTime ExtractionTime() const { return extractionTime; }
    const std::string& ArchivePath() const { return archivePath; }

    // True when an entry was added, removed, renamed, resized or rewritten
    // since SetOpenedState, or SetExtractionTime before it (also one whose
    // stored time lies in the future).
    bool IsModified() const override;
    // What the program wrote into the folder for its own use while opening
    // it (the examinee practice name of a "File.INI" without a readable
    // one) is no change of the person's: IsModified compares with the folder
    // as the open left it, so that only looking writes nothing back.
    void SetOpenedState() override;
    // Rebuilds the archive from the folder: the export's categories (all but
    // the patient images), plus every other file the folder holds, into a new
    // archive beside the old one that replaces it only when complete. Throws
    // on failure or cancel; the old archive and the folder are then unchanged.
    void SaveChanges(zelutil::ProgressCallback& progress) override;

    // From here on a fatal error does not delete the folder: once the user
    // works in it, only a successful write-back may let it go.
    void KeepFolderOnFatalError();
    // After a failed or cancelled write-back: moves the folder's files into a
    // lasting folder and returns its path; the handle no longer deletes them.
    // When they cannot be moved, the work folder itself is left in place and
    // its path returned.
    std::string KeepChanges();

private:
    std::unique_ptr<TempDirectory> workFolder;
    platform::TDateTime extractionTime = 0;
    std::string archivePath;
    ExtractedListing extracted;
};

// The name of the marker file every work folder holds.
extern const char* const WorkFolderMarkerName;
// Where KeepChanges puts the files of unsaved sessions.
std::string UnsavedChangesFolder();

} // namespace CX3D

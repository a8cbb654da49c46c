#include "PatientDirectoryHandle.h"

#include <QDateTime>

#include <filesystem>
#include <sys/stat.h>

#include "Archiver.h"
#include "ArchiveCheck.h"
#include "PatientExport.h"
#include "PatientFolderJournal.h"
#include "SeriesInfo.h"
#include "AbandonedFiles.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "general/ProgressCallback.h"
#include "general/SharedUtility.h"
#include "general/Threadcleanup.h"
#include "platform/FileNames.h"
#include "platform/Guid.h"
#include "platform/Strings.h"
#include "platform/WorkDirectories.h"

namespace fs = std::filesystem;

namespace CX3D {

const char* const WorkFolderMarkerName = "SN.txt";

PatientDirectoryHandle::PatientDirectoryHandle() = default;

PatientDirectoryHandle::PatientDirectoryHandle(std::string directory_, bool openedWithDX_, bool temporary_)
    : directory(std::move(directory_)), openedWithDX(openedWithDX_), temporary(temporary_)
{
}

PatientDirectoryHandle::~PatientDirectoryHandle() = default;

bool PatientDirectoryHandle::IsModified() const
{
    return false;
}

void PatientDirectoryHandle::SetOpenedState()
{
}

void PatientDirectoryHandle::SaveChanges(zelutil::ProgressCallback& progress)
{
    progress.Report(1.0, false);
}

std::string PatientDirectoryHandle::DirectoryWithBackslash() const
{
    if (!directory.empty() && directory.back() == '/')
        return directory;
    return directory + "/";
}

ExtractedListing ListExtractedFolder(const std::string& folder)
{
    ExtractedListing listing;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0)
            continue;
        ExtractedEntry e;
        e.folder = S_ISDIR(st.st_mode);
        e.size = e.folder ? 0 : static_cast<std::int64_t>(st.st_size);
        e.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        listing[entry.path().filename().string()] = e;
    }
    return listing;
}

std::string UnsavedChangesFolder()
{
    return GetLocalDataFolder() + "/Unsaved Patient Changes";
}

PatientArchiveHandle::PatientArchiveHandle(std::string archivePath_)
    : workFolder(std::make_unique<TempDirectory>()), archivePath(std::move(archivePath_))
{
    directory = workFolder->GetPath();
    temporary = true;
    openedWithDX = false;
}

PatientArchiveHandle::~PatientArchiveHandle() = default;

void PatientArchiveHandle::SetExtractionTime()
{
    extractionTime = zelutil::NowUTC();
    extracted = ListExtractedFolder(directory);
}

void PatientArchiveHandle::SetOpenedState()
{
    extracted = ListExtractedFolder(directory);
}

bool PatientArchiveHandle::IsModified() const
{
    return !(ListExtractedFolder(directory) == extracted);
}

void PatientArchiveHandle::KeepFolderOnFatalError()
{
    platform::UnregisterWorkDirectory(directory);
}

namespace {

// Regular files of the folder that the archive does not hold yet (names
// compared in any case, as inside a patient directory), apart from the work
// folder's own marker.
std::set<std::string> FilesMissingFrom(const std::string& folder, const std::vector<ArchiveEntry>& archived)
{
    std::set<std::string> missing;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || platform::SameText(name, WorkFolderMarkerName) ||
            IsPatientStoreWorkName(name))
            continue;
        bool held = false;
        for (const ArchiveEntry& a : archived)
            held = held || (!a.Folder && platform::SameText(fs::path(a.Path).filename().string(), name));
        if (!held)
            missing.insert(entry.path().string());
    }
    return missing;
}

} // namespace

void PatientArchiveHandle::SaveChanges(zelutil::ProgressCallback& progress)
{
    if (!IsModified()) {
        progress.Report(1.0, false);
        return;
    }
    // Built in a locked staging folder beside the archive, so that the archive
    // is replaced in one rename and only by a complete new one, and a killed
    // write-back leaves nothing that the next write there does not sweep.
    const std::string target = fs::absolute(archivePath).lexically_normal().string();
    const std::string archiveFolder = fs::path(target).parent_path().string();
    SweepAbandonedWorkFiles(archiveFolder);
    StagingDirectory staging(archiveFolder);
    const std::string partial = staging.GetPath() + "/" + fs::path(target).filename().string();
    try {
        const std::string dir = DirectoryWithBackslash();
        ExportCategorySet categories = AllExportCategories();
        categories.Exclude(PatientDirectoryImages);
        MeshCheckMode noChecks = MeshCheckSkip;
        zelutil::RangedProgressCallback exportRange(&progress, 0.0, 0.8, true);
        ExportPatientDirectory(dir, GetSeriesDates(GetPatientDirectorySeries(dir)), categories, partial, &noChecks,
                               false, &exportRange, 0.0, nullptr);

        // What the export's categories leave out still belongs to the patient.
        zelutil::RangedProgressCallback listRange(&progress, 0.8, 0.85, true);
        const std::set<std::string> rest = FilesMissingFrom(directory, ListPatientArchive(partial, &listRange));
        if (!rest.empty()) {
            zelutil::RangedProgressCallback addRange(&progress, 0.85, 1.0, true);
            CreateArchive(rest, partial, ArchiveFormat7z, &addRange, true);
        }
        std::error_code ec;
        fs::rename(partial, target, ec);
        if (ec)
            throw vcl::EOSError("Cannot replace \"" + target + "\". " + ec.message(), unsigned(ec.value()));
    } catch (...) {
        std::error_code ec;
        fs::remove(partial, ec);
        throw;
    }
    progress.Report(1.0, false);
    extracted = ListExtractedFolder(directory);
}

namespace {

// A name under parent that is not taken yet.
std::string FreeName(const std::string& parent, const std::string& base)
{
    std::string name = parent + "/" + base;
    for (int n = 2; fs::exists(name); ++n)
        name = parent + "/" + base + " (" + std::to_string(n) + ")";
    return name;
}

// Copies the folder's regular files (not the work folder's marker) into a
// new private folder; false, with nothing left behind, when any copy fails.
bool CopyPatientFiles(const std::string& from, const std::string& to)
{
    if (::mkdir(to.c_str(), 0700) != 0)
        return false;
    bool copied = true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || name == WorkFolderMarkerName)
            continue;
        std::error_code copyError;
        fs::copy_file(entry.path(), to + "/" + name, copyError);
        copied = copied && !copyError;
    }
    if (copied && !ec)
        return true;
    platform::RemoveDirectoryTree(to);
    return false;
}

} // namespace

std::string PatientArchiveHandle::KeepChanges()
{
    if (!workFolder)
        return std::string();
    const std::string stamp =
        platform::FromQString(QDateTime::currentDateTime().toString("yyyy-MM-dd hh.mm.ss"));
    const std::string base = fs::path(archivePath).stem().string() + " " + stamp;
    std::error_code ec;
    fs::create_directories(UnsavedChangesFolder(), ec);
    const std::string kept = FreeName(UnsavedChangesFolder(), base);
    if (CopyPatientFiles(directory, kept)) {
        workFolder.reset();
        return kept;
    }
    // No room in the data folder: the folder stays in the temporary folder,
    // under a name that no sweep of work directories takes for its own.
    const std::string beside = FreeName(platform::WithoutTrailingSlash(GetTemporaryPath()), "Unsaved changes " + base);
    fs::rename(directory, beside, ec);
    if (!ec) {
        workFolder.reset();
        return beside;
    }
    platform::UnregisterWorkDirectory(directory);
    (void)workFolder.release(); // deliberately not deleted
    return directory;
}

} // namespace CX3D

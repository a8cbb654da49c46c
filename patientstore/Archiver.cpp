#include "Archiver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "AbandonedFiles.h"
#include "StagingDirectory.h"
#include "TempDirectory.h"
#include "general/Cx3dtavrimo.h"
#include "general/Exceptions.h"
#include "general/ProgressCallback.h"
#include "general/SharedUtility.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/PlatformInfo.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemErrorText.h"
#include "platform/VclExceptions.h"

namespace {

const char* const kArchiverName = "7za";

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The command text cannot carry a double quote inside an argument, and a line
// break would split an entry of the list file in two.
std::string CheckedAbsolutePath(const std::string& path)
{
    if (path.empty())
        throw std::invalid_argument("Path contains invalid characters");
    for (const char c : path) {
        if (c == '"' || (static_cast<unsigned char>(c) < 32))
            throw std::invalid_argument("Path contains invalid characters");
    }
    return std::filesystem::absolute(path).lexically_normal().string();
}

// The text of one quoted argument: a run of backslashes that ends the text
// would escape the closing quote when the command text is split into its
// arguments, so it is doubled; every other character stands as it is.
std::string Quoted(const std::string& text)
{
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\')
        ++trailing;
    return "\"" + text + std::string(trailing, '\\') + "\"";
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void CopyArchive(const std::string& source, const std::string& target)
{
    std::error_code ec;
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec))
        throw vcl::EOSError("Cannot copy \"" + source + "\". " + ec.message(), unsigned(ec.value()));
}

// The last system error 7za's output names ("System ERROR:" or "cannot open
// file" followed by "errno=28 : No space left on device"); -1 for none.
int LastArchiverErrno(const std::string& output)
{
    int found = -1;
    std::string::size_type at = 0;
    while ((at = output.find("errno=", at)) != std::string::npos) {
        at += 6;
        const std::string::size_type end = output.find_first_not_of("0123456789", at);
        if (end == at || end == std::string::npos || end - at > 5)
            continue;
        found = std::stoi(output.substr(at, end - at));
    }
    return found;
}

} // namespace

std::string GetArchiverPath()
{
    const std::string beside = platform::ProgramDirectory() + "/" + kArchiverName;
    if (IsExecutableFile(beside))
        return beside;
    return platform::FindProgram(kArchiverName);
}

void RunArchiver(const std::string& commandLine, zelutil::ProgressCallback* progress)
{
    const std::string archiver = GetArchiverPath();
    if (archiver.empty())
        throw vcl::Exception(DamagedInstallationMessage());
    // The output is kept for the cause of a failure (a full disk, a folder
    // that cannot be written); 7za prints a few lines, not one per file.
    platform::ProcessOptions options;
    options.pollIntervalMs = 50;
    options.output = platform::ProcessOutput::Capture;
    options.maxOutputBytes = 64u << 20;
    zelutil::UnknownProgressCallback steps(progress, 60, 0.75);
    const platform::ProcessResult result = platform::RunProcess(
        archiver, SplitParameters(commandLine), options, [&]() { return progress ? steps.Step(true) : false; });
    if (result.canceled)
        throw zelutil::CanceledException();
    // 7-Zip's warning code 1 (a file could not be read) is a failure too.
    if (result.exitCode != 0) {
        const std::string cause = ArchiverFailureCause(result.output);
        if (!cause.empty())
            throw EArchiverError("The archive operation failed: " + cause + ".", LastArchiverErrno(result.output),
                                 cause, result.exitCode);
        throw EArchiverError("The archive operation failed.  Exit code: " + std::to_string(result.exitCode), 0,
                             std::string(), result.exitCode);
    }
}

std::string ArchiverFailureCause(const std::string& output)
{
    // Only a cause a person can act on or that says what is wrong with the
    // archive; a file that vanished while 7za read it says nothing more than
    // the exit code.
    switch (const int found = LastArchiverErrno(output)) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENAMETOOLONG:
        return platform::PlainErrorReason(found);
    default:
        break;
    }
    // "ERROR: CRC Failed : <name>" or "ERROR: Data Error : <name>".
    for (const char* damage : {"CRC Failed : ", "Data Error : "}) {
        const std::string::size_type at = output.find(damage);
        if (at == std::string::npos)
            continue;
        const std::string::size_type start = at + std::strlen(damage);
        std::string name = output.substr(start, output.find_first_of("\r\n", start) - start);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return "the data of \"" + name + "\" is damaged";
    }
    return std::string();
}

std::string BuildCreateArchiveCommand(const std::string& archive, const std::string& listFile, int format)
{
    const char* typeSwitch = nullptr;
    if (format == ArchiveFormat7z)
        typeSwitch = "-t7z";
    else if (format == ArchiveFormatZip)
        typeSwitch = "-tzip";
    else
        throw vcl::Exception("Unrecognized compression format.");
    return std::string("a ") + typeSwitch + " -mx5 -mmt -scsWIN " + Quoted(CheckedAbsolutePath(archive)) + " " +
           Quoted("@" + CheckedAbsolutePath(listFile));
}

std::string BuildExtractArchiveCommand(const std::string& archive, const std::string& directory)
{
    return "e " + Quoted("-o" + CheckedAbsolutePath(directory)) + " -y " + Quoted(CheckedAbsolutePath(archive));
}

void CreateArchive(const std::set<std::string>& files, const std::string& archive, int format,
                   zelutil::ProgressCallback* progress, bool append)
{
    const std::string target = CheckedAbsolutePath(archive);
    if (format != ArchiveFormat7z && format != ArchiveFormatZip)
        throw vcl::Exception("Unrecognized compression format.");

    TempDirectory work;
    const std::string listFile = work.GetPath() + "/Files.txt";
    std::string list;
    for (const std::string& file : files)
        list += CheckedAbsolutePath(file) + "\n";
    platform::WriteFileAtomically(listFile, list);

    // 7-Zip writes into a staging folder beside the archive (under a name
    // with an extension, or 7za would add ".7z"); the archive is replaced on
    // success only. A killed program's staging folder goes at the next write
    // here; the folder is the person's choice, no patient folder.
    const std::string folder = platform::FolderOf(target);
    SweepAbandonedWorkFiles(folder);
    const StagingDirectory staging(folder);
    const std::string partial = staging.GetPath() + "/archive.tmp";
    if (append && FileExists(target))
        CopyArchive(target, partial);
    RunArchiver(BuildCreateArchiveCommand(partial, listFile, format), progress);
    if (!FileExists(partial)) {
        // 7za succeeded without writing anything: there is no archive of these files.
        if (!append)
            std::remove(target.c_str());
        return;
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        // The archive chosen cannot be replaced (a folder of that name, a
        // file its owner or the system keeps from change): it is named.
        const int err = errno;
        throw vcl::EOSError("Cannot write the file \"" + target + "\": " + platform::PlainErrorReason(err) + ".",
                            unsigned(err));
    }
}

void ExtractArchive(const std::string& archive, const std::string& directory, zelutil::ProgressCallback* progress)
{
    RunArchiver(BuildExtractArchiveCommand(archive, directory), progress);
    // A patient archive holds plain files only. A symbolic link stored in one
    // could point anywhere, and whoever reads the extracted files next would
    // follow it: links are removed.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (entry.is_symlink(ec))
            std::filesystem::remove(entry.path(), ec);
    }
}

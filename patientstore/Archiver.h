#pragma once
// Patient archives are made and opened by the 7-Zip command-line program
// "7za", run as a child process while the progress window waits for it.
#include <memory>
#include <set>
#include <string>

#include "platform/VclExceptions.h"

namespace zelutil {
class ProgressCallback;
}

// Archive formats of CreateArchive.
enum : int {
    ArchiveFormat7z = 0,
    ArchiveFormatZip = 1,
};

// "7za" beside the running program, else the one found on PATH; empty when
// there is none.
std::string GetArchiverPath();

// A failure of 7za (the text as RunArchiver gives it), with the system error
// that its output named when that is a lack of room or of rights (0
// otherwise), so that a caller can say which file could not be written; the
// cause in plain words ("" when 7za named none) and its exit code.
class EArchiverError : public vcl::Exception {
public:
    EArchiverError(std::string message, int errorNumber, std::string reason = {}, int exitCode = 0)
        : vcl::Exception(std::move(message)), errorNumber_(errorNumber), reason_(std::move(reason)),
          exitCode_(exitCode) {}
    int ErrorNumber() const { return errorNumber_; }
    const std::string& Reason() const { return reason_; }
    int ExitCode() const { return exitCode_; }
    std::unique_ptr<vcl::Exception> Clone() const override { return std::make_unique<EArchiverError>(*this); }

private:
    int errorNumber_;
    std::string reason_;
    int exitCode_;
};

// Runs 7za with the command text and waits. Throws Exception for a missing
// archiver and EArchiverError for a non-zero exit code ("The archive
// operation failed: " and the cause when 7za's output names the system's
// error, else "The archive operation failed.  Exit code: " and the code), CanceledException when the
// user cancels (7za is terminated first), vcl::EOSError when it cannot start.
void RunArchiver(const std::string& commandLine, zelutil::ProgressCallback* progress);

// The cause 7za's output gives for a failure, from its last "errno=<n> : ..."
// line, in plain words (platform::PlainErrorReason), when it is a lack of room
// or of rights, a name too long for the system, or data that fails its check
// ("the data of "<file>" is damaged"); "" otherwise.
std::string ArchiverFailureCause(const std::string& output);

// The command texts: "a -t7z -mx5 -mmt -scsWIN "<archive>" "@<list>"" and
// "e "-o<directory>" -y "<archive>"". Paths are made absolute, so none can be
// read as a switch; a path holding a double quote or a control character is
// refused (std::invalid_argument "Path contains invalid characters"), as is
// an unknown format (vcl::Exception "Unrecognized compression format.").
std::string BuildCreateArchiveCommand(const std::string& archive, const std::string& listFile, int format);
std::string BuildExtractArchiveCommand(const std::string& archive, const std::string& directory);

// Writes an archive of the files (one absolute path a line in a list file).
// 7za writes a temporary file beside the archive, which replaces the archive
// only on success: a failure or a cancel leaves an existing archive as it was
// and never a partial one ("Cannot write the file "<archive>": <reason>."
// when it cannot be replaced). With append the files are added to a copy of
// the existing archive.
void CreateArchive(const std::set<std::string>& files, const std::string& archive, int format,
                   zelutil::ProgressCallback* progress, bool append);

// Extracts every file of the archive flat into directory, overwriting.
// Symbolic links the archive held are not kept.
void ExtractArchive(const std::string& archive, const std::string& directory,
                    zelutil::ProgressCallback* progress);

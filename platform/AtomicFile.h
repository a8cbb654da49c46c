#pragma once
// Every function that touches the disk either fully succeeds or leaves what
// was there before untouched.
#include <string>

namespace platform {

// Replaces (or creates) the file with the bytes: a temporary file in the same
// folder is written, flushed and synced, then renamed over the target. An
// existing file keeps its permissions. On any failure (full disk, missing
// folder) the temporary file is removed, the old file stays as it was and
// vcl::EFCreateError "Cannot create file "<path>". <reason>" is thrown.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The same for a file only its user may read or write (mode 0600), also
// when it was readable by others before: it never is, at any moment.
void WritePrivateFileAtomically(const std::string& path, const std::string& bytes);

// The same for text: "\n" line ends become "\r\n" when crlf is set.
void WriteTextFileAtomically(const std::string& path, const std::string& utf8, bool crlf);

// True for the names of the temporary files the writers above make
// ("." + name + ".~XXXXXX.tmp"); each is locked while its writer lives.
bool IsAtomicWriteTemporaryName(const std::string& name);

// The rights a new file gets as open() makes it: 0666 less the umask, so
// that files in a folder the practice shares are shared as it set up.
unsigned NewFileMode();

// The file a write of path replaces: the file a link names (also through
// several links), else path itself, also when the link's file is not there.
std::string WrittenPathOf(const std::string& path);

// True when the file system marks the file immutable (chattr +i): no one,
// root included, may change, replace or remove it, whatever its rights, until
// the mark is cleared.
bool IsMarkedImmutable(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Moves a file, also to another file system (copy, sync, then remove the
// source). Never replaces an existing target: that is an error. Throws
// vcl::EOSError (carrying the errno of the failure) on failure, leaving the
// source in place and no partial target.
void MoveFileNoReplace(const std::string& source, const std::string& target);
// The same, replacing an existing target at once (never left without one).
void MoveFileReplacing(const std::string& source, const std::string& target);

} // namespace platform

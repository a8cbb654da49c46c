#pragma once
// The manifest "SFXManifest.txt": one path a line, relative to the program
// folder, with "\" or "/" between folders. Lines are numbered from 0, empty
// lines included (line 0 names the 32-bit installer, line 1 the 64-bit one).
// It is read as text: CR LF becomes LF, and a line is taken in pieces of at
// most BoundedPath::kMaxLength bytes, each piece counting as a line of its own.
#include <cstdio>
#include <string>

namespace waypost {

constexpr const char* kManifestName = "SFXManifest.txt";

struct ManifestLine {
    int number = 0;
    std::string text; // never empty, without its newline
};

class Manifest {
public:
    enum class ReadResult { Line, End, Failed };

    Manifest() = default;
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // 0, or the error code of the failed open.
    int Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // The next non-empty line; empty lines are skipped but take their number.
    // Failed sets error to the code of the failed read.
    ReadResult Read(ManifestLine& line, int& error);
    // 0, or the error code of the failed close. The manifest is closed either way.
    int Close();

private:
    int NextChar();

    std::FILE* file_ = nullptr;
    int number_ = 0;
};

} // namespace waypost

namespace waypost {

// False for a line that could reach outside the folder it is joined to: an
// absolute path, a drive letter or a ".." component ("\" and "/" both count
// as separators here).
bool LineStaysInsideFolder(const std::string& line);

// The line with its "\" separators turned into "/" (a "/" stays).
std::string LineAsPath(const std::string& line);

} // namespace waypost

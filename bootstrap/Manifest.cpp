/*
 * Read assembles pieces from NextChar, which folds CR LF into LF. A piece stops at a newline, at
 * end of file, or at kMaxLength bytes. Read cuts at any null byte, drops the newline, numbers
 * every piece, and skips empty ones. Open restarts the numbering, and Close or the destructor
 * releases the file. LineStaysInsideFolder checks each component of a line, and LineAsPath turns
 * backslashes into slashes.
 */
#include "Manifest.h"

#include "BoundedPath.h"

#include <cerrno>

namespace waypost {

Manifest::~Manifest()
{
    if (file_)
        std::fclose(file_);
}

int Manifest::Open(const std::string& path)
{
    number_ = 0;
    // In glibc, the "e" mode opens the file close-on-exec.
    file_ = std::fopen(path.c_str(), "re");
    return file_ ? 0 : errno;
}

int Manifest::NextChar()
{
    const int c = std::getc(file_);
    if (c != '\r')
        return c;
    const int next = std::getc(file_);
    if (next == '\n')
        return '\n';
    // A lone CR is kept, and the character after it is pushed back to be read next. A CR at end of
    // file is returned as itself.
    if (next != EOF)
        std::ungetc(next, file_);
    return c;
}

Manifest::ReadResult Manifest::Read(ManifestLine& line, int& error)
{
    for (;;) {
        std::string piece;
        // A 600-character line ending in a newline comes back as pieces of 259, 259 and 82
        // characters, numbered consecutively.
        while (piece.size() < BoundedPath::kMaxLength) {
            // errno is cleared so a read error can be told apart; if the error leaves errno at 0,
            // EIO is reported.
            errno = 0;
            const int c = NextChar();
            if (c == EOF)
                break;
            piece += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (std::ferror(file_)) {
            error = errno ? errno : EIO;
            return ReadResult::Failed;
        }
        if (piece.empty())
            return ReadResult::End;
        // A null byte ends the line's text, as it ends a C string.
        piece.resize(piece.find('\0') == std::string::npos ? piece.size() : piece.find('\0'));
        if (!piece.empty() && piece.back() == '\n')
            piece.pop_back();
        // The number is taken even for an empty line, so later lines keep their place.
        const int number = number_++;
        if (piece.empty())
            continue;
        line.number = number;
        line.text = std::move(piece);
        return ReadResult::Line;
    }
}

int Manifest::Close()
{
    if (!file_)
        return 0;
    const int result = std::fclose(file_);
    file_ = nullptr;
    return result == 0 ? 0 : errno;
}

} // namespace waypost

namespace waypost {

bool LineStaysInsideFolder(const std::string& line)
{
    if (line.empty() || line[0] == '\\' || line[0] == '/')
        return false;
    const unsigned char first = static_cast<unsigned char>(line[0]);
    // OR-ing with 0x20 lowercases an ASCII letter, so "C:" and "c:" are both refused.
    if (line.size() >= 2 && line[1] == ':' && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z'))
        return false;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = line.find_first_of("\\/", start);
        // Only a component exactly equal to ".." is refused; "..." or "a..b" pass.
        if (line.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string LineAsPath(const std::string& line)
{
    std::string path = line;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace waypost

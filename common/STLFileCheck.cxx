/*
 * Decides whether a path holds a usable STL model, binary or ASCII, and words the reason when it
 * does not. CheckSTLFile opens the file without blocking, requires a regular non-empty file, and
 * reads at most 84 bytes of head with ReadAt. A binary file is accepted when its triangle count
 * matches the file size exactly. Otherwise, when the head starts with "solid" after blanks, the
 * whole file is read. AsciiStl then walks it word by word, counting facets and tracking the line
 * number for its messages.
 */
#include "STLFileCheck.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loops pread until all bytes arrive, retrying on EINTR. A return of zero, meaning the file ended
// early, or any other error gives false.
bool ReadAt(int fd, char* into, size_t bytes, off_t offset)
{
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(fd, into + done, bytes - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// b must be lower case. Only a is folded, and only ASCII letters, so "SOLID" matches "solid" but
// not the reverse.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A word of the file as a message shows it: printable and short.
std::string Shown(std::string_view word)
{
    std::string out;
    // At most 32 bytes are shown, with control and non-ASCII bytes as '?'. A longer word gets
    // "...".
    for (unsigned char c : word.substr(0, 32))
        out += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
    return "\"" + out + (word.size() > 32 ? "...\"" : "\"");
}

class AsciiStl {
public:
    explicit AsciiStl(std::string_view text) : text_(text) {}

    // Counts the facets; false with a message on the first fault.
    bool Parse(long long* facets, std::string* why)
    {
        *facets = 0;
        int solids = 0;
        std::string_view word;
        while (Next(&word)) {
            if (!SameWord(word, "solid"))
                return Fail(why, "expected \"solid\", found " + Shown(word));
            ++solids;
            // The rest of the "solid" line is a free-form name, so it is skipped rather than read
            // as words. The newline itself is left for Next to count.
            SkipLine(); // the solid's name
            for (;;) {
                if (!Next(&word))
                    return Fail(why, "the file ends inside a solid (no \"endsolid\")");
                if (SameWord(word, "endsolid")) {
                    // Text after "endsolid" on its line is also a name. Another "solid" may
                    // follow, since the outer loop accepts several solids.
                    SkipLine();
                    break;
                }
                if (!SameWord(word, "facet"))
                    return Fail(why, "expected \"facet\" or \"endsolid\", found " + Shown(word));
                if (!Expect("normal", why) || !Numbers(3, why) || !Expect("outer", why) || !Expect("loop", why))
                    return false;
                for (int v = 0; v < 3; ++v)
                    if (!Expect("vertex", why) || !Numbers(3, why))
                        return false;
                if (!Expect("endloop", why) || !Expect("endfacet", why))
                    return false;
                ++*facets;
            }
        }
        if (solids == 0)
            return Fail(why, "the file holds no \"solid\"");
        return true;
    }

private:
    bool Next(std::string_view* word)
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) {
            // line_ counts each newline passed over as a blank, so messages name the line where
            // the offending word starts.
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        if (pos_ >= text_.size())
            return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]))
            ++pos_;
        *word = text_.substr(start, pos_ - start);
        return true;
    }
    void SkipLine()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n')
            ++pos_;
    }
    bool Fail(std::string* why, const std::string& what)
    {
        *why = "line " + std::to_string(line_) + ": " + what;
        return false;
    }
    bool Expect(const char* keyword, std::string* why)
    {
        std::string_view word;
        if (!Next(&word))
            return Fail(why, std::string("the file ends where \"") + keyword + "\" should be");
        if (!SameWord(word, keyword))
            return Fail(why, std::string("expected \"") + keyword + "\", found " + Shown(word));
        return true;
    }
    bool Numbers(int count, std::string* why)
    {
        for (int i = 0; i < count; ++i) {
            std::string_view word;
            if (!Next(&word))
                return Fail(why, "the file ends where a number should be");
            const char* b = word.data();
            const char* e = b + word.size();
            // from_chars refuses a leading '+'. Out-of-range values still count as numbers, but
            // the whole word must be consumed, so "1.0x" fails.
            if (b != e && *b == '+')
                ++b;
            double value;
            auto r = std::from_chars(b, e, value);
            if ((r.ec != std::errc() && r.ec != std::errc::result_out_of_range) || r.ptr != e)
                return Fail(why, "expected a number, found " + Shown(word));
        }
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    long long line_ = 1;
};

} // namespace

bool CheckSTLFile(const std::string& path, std::string* message)
{
    std::string why;
    auto refuse = [&](const std::string& what) {
        if (message)
            *message = "The STL file " + path + " " + what;
        return false;
    };
    // Without blocking, so that a pipe's name cannot hang the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refuse(std::string("cannot be opened: ") + std::strerror(errno));
    // Closer closes fd on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse("is not a regular file");
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    if (size == 0)
        return refuse("is empty");

    char head[84];
    // A file shorter than 84 bytes is read only up to its size, so head holds headBytes valid
    // bytes.
    const size_t headBytes = size < sizeof head ? static_cast<size_t>(size) : sizeof head;
    if (!ReadAt(fd, head, headBytes, 0))
        return refuse(std::string("cannot be read: ") + std::strerror(errno));

    std::string binaryFault;
    if (size >= 84) {
        // The count is little-endian whatever the machine.
        const uint32_t triangles = static_cast<uint32_t>(static_cast<unsigned char>(head[80])) |
                    static_cast<uint32_t>(static_cast<unsigned char>(head[81])) << 8 |
                    static_cast<uint32_t>(static_cast<unsigned char>(head[82])) << 16 |
                    static_cast<uint32_t>(static_cast<unsigned char>(head[83])) << 24;
        // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle, so 2
        // triangles make 184 bytes. The product is computed in 64 bits so a count of 2^32-1 cannot
        // wrap.
        const unsigned long long expected = 84 + 50ull * triangles;
        if (expected == size)
            return triangles > 0 ? true : refuse("holds no triangles");
        binaryFault = "counts " + std::to_string(triangles) + " triangles, which take " + std::to_string(expected) +
                      " bytes, but the file has " + std::to_string(size);
    } else {
        binaryFault = "is too short for a binary STL (" + std::to_string(size) + " bytes)";
    }

    size_t first = 0;
    while (first < headBytes && IsBlank(head[first]))
        ++first;
    // A file that fails the binary size check is tried as text only when its head begins with
    // "solid" after blanks. Otherwise the binary fault is reported.
    const bool looksAscii = headBytes - first >= 5 && SameWord(std::string_view(head + first, 5), "solid");
    if (!looksAscii)
        return refuse(size >= 84 ? "is a damaged binary STL: its header " + binaryFault : binaryFault);

    std::vector<char> text(static_cast<size_t>(size));
    if (!ReadAt(fd, text.data(), text.size(), 0))
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    long long facets = 0;
    if (!AsciiStl(std::string_view(text.data(), text.size())).Parse(&facets, &why)) {
        // A head of text is no binary header worth describing.
        bool text = true;
        for (size_t i = 0; i < headBytes; ++i) {
            const unsigned char c = static_cast<unsigned char>(head[i]);
            if (c < 0x20 && !IsBlank(static_cast<char>(c)))
                text = false;
        }
        if (size >= 84 && !text)
            return refuse("is neither a binary STL (its header " + binaryFault + ") nor a valid ASCII STL (" + why +
                          ")");
        return refuse("is not a valid ASCII STL (" + why + ")");
    }
    // A well-formed file whose solids hold no facets is refused, like a binary file with a zero
    // count.
    if (facets == 0)
        return refuse("holds no triangles");
    return true;
}

/*
 * Looks for the first TextureFile comment in a PLY header and, when its bare name matches an old
 * name, rewrites that line in memory. The file form reads the whole file, edits the bytes and
 * writes them back atomically, and returns false on any read, match or write failure.
 */
#include "PlyTextureReference.h"

#include "general/PathUtility.h"
#include "platform/AtomicFile.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

const std::string CommentKey = "TextureFile";

// The value of a "comment TextureFile <name>" header line (no line end), or
// false for any other line.
bool TextureCommentValue(const std::string& line, std::string& value)
{
    std::size_t pos = 0;
    // Skips spaces and tabs, then matches expected and needs a space or tab after it, so a longer
    // word such as "TextureFiles" does not match.
    const auto word = [&](const std::string& expected) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (line.compare(pos, expected.size(), expected) != 0)
            return false;
        pos += expected.size();
        return pos < line.size() && (line[pos] == ' ' || line[pos] == '\t');
    };
    if (!word("comment") || !word(CommentKey))
        return false;
    // pos is on the separator after the key, so the value starts one past it.
    value = platform::Trim(line.substr(pos + 1));
    return true;
}

using zelutil::ExtractFileName;

} // namespace

bool RetargetPlyTextureBytes(std::string& bytes, const std::map<std::string, std::string>& renamed)
{
    if (bytes.compare(0, 3, "ply") != 0)
        return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            return false; // the header never ends
        std::size_t contentEnd = end;
        // A CRLF line keeps its '\r' outside the replaced range, so the rewritten line keeps the
        // file's line end.
        if (contentEnd > start && bytes[contentEnd - 1] == '\r')
            --contentEnd;
        const std::string line = bytes.substr(start, contentEnd - start);
        if (platform::Trim(line) == "end_header")
            return false;
        std::string value;
        // Only the first texture comment is looked at: with no matching old name the search stops
        // with false.
        if (TextureCommentValue(line, value)) {
            for (const auto& [oldName, newName] : renamed) {
                if (!platform::SameText(ExtractFileName(value), oldName))
                    continue;
                bytes.replace(start, contentEnd - start, "comment " + CommentKey + " " + newName);
                return true;
            }
            return false;
        }
        start = end + 1;
    }
    return false;
}

bool RetargetPlyTextureReference(const std::string& path, const std::map<std::string, std::string>& renamed)
{
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes) || !RetargetPlyTextureBytes(bytes, renamed))
        return false;
    try {
        platform::WriteFileAtomically(path, bytes);
    } catch (const vcl::Exception&) {
        return false;
    }
    return true;
}

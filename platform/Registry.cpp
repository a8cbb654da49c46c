/*
 * Keeps a settings store as a text file of "[path]" key lines, each followed by quoted name=value
 * lines, parsing it into a Store of Keys and Values and serialising it back. Every Registry read
 * loads and parses the file afresh, so nothing parsed is kept between calls; a Registry holds only
 * its hive, an optional explicit file and the open key's path. Every change goes through Update:
 * it locks a file beside the written path, reloads the store, applies one lambda, and rewrites the
 * whole file atomically only when the lambda reports a change. Paths and names are compared
 * without regard to case through SameText, and new keys reuse the spelling the store already has.
 */
#include "Registry.h"
#include "KeptAside.h"

#include "AtomicFile.h"
#include "SpecialFolders.h"
#include "Strings.h"
#include "VclExceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// One named value; type decides which of text, integer or binary carries its data, and the other
// two stay at their defaults.
struct Value {
    std::string name;
    RegistryDataType type = RegistryDataType::None;
    std::string text;
    std::int32_t integer = 0;
    std::vector<std::uint8_t> binary;
};

// An empty path holds the root's own values; KeyForWrite puts such a key first.
struct Key {
    std::string path;
    std::vector<Value> values;
};

// Keys in file order; ancestors need no Key of their own, since Exists counts any stored
// descendant.
struct Store {
    std::vector<Key> keys;
    RegistryStoreState state; // what reading the file found
};

// A real store holds a few kilobytes; a file far larger is not read as one.
const long long kLargestStore = 4LL << 20;

// Serialise writes this as the first line; Parse skips any line equal to it, wherever it stands.
const char kHeader[] = "VLD Registry 1";

// Escapes backslash, quote and the three control characters so a text stays on one line, e.g. a"b
// becomes "a\"b"; Unquote reverses it.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text at line[i] (on the opening quote); i ends past the closing one.
bool Unquote(const std::string& line, size_t& i, std::string& out)
{
    if (i >= line.size() || line[i] != '"')
        return false;
    out.clear();
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            // A backslash as the line's last character leaves the text unterminated.
            if (++i >= line.size())
                return false;
            switch (line[i]) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: c = line[i];
            }
        }
        out += c;
    }
    return false;
}

// Parses one "name"=data line; the data decides the type: a quoted text, "dword:" and a decimal
// for TryStrToInt, or "hex:" bytes; anything else makes Parse count the line as broken.
bool ParseValue(const std::string& line, Value& v)
{
    size_t i = 0;
    if (!Unquote(line, i, v.name) || i >= line.size() || line[i] != '=')
        return false;
    ++i;
    const std::string rest = line.substr(i);
    if (!rest.empty() && rest[0] == '"') {
        size_t j = 0;
        v.type = RegistryDataType::String;
        // Requiring j at the end rejects text after the closing quote, e.g. "a"="b"x.
        return Unquote(rest, j, v.text) && j == rest.size();
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        int n;
        if (!TryStrToInt(rest.substr(6), n))
            return false;
        v.type = RegistryDataType::Integer;
        v.integer = n;
        return true;
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        v.type = RegistryDataType::Binary;
        const std::string hex = rest.substr(4);
        size_t k = 0;
        // Each byte needs exactly two hex digits: for "0,1" %2x stops at the comma with used 1, so
        // the line fails; "hex:" alone gives zero bytes, and a comma after the last byte is
        // accepted.
        while (k < hex.size()) {
            unsigned byte;
            int used = 0;
            if (std::sscanf(hex.c_str() + k, "%2x%n", &byte, &used) != 1 || used != 2)
                return false;
            v.binary.push_back(static_cast<std::uint8_t>(byte));
            k += 2;
            if (k < hex.size() && hex[k] != ',')
                return false;
            if (k < hex.size())
                ++k;
        }
        return true;
    }
    return false;
}

// The decoded text of a store; the first line that is none of its lines
// makes the store Damaged (the lines it could read are kept).
Store Parse(const std::string& bytes)
{
    // Line numbers count from 1 and include blank, comment and header lines; only the first broken
    // line's number is kept.
    Store store;
    store.state.kind = RegistryStoreState::Kind::Readable;
    Key* current = nullptr;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        // Dropping a trailing CR lets CRLF files parse like LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line == kHeader)
            continue;
        // Only the first and last characters are checked; the text between is kept verbatim, so
        // "[]" makes a key with an empty path.
        if (line[0] == '[' && line.back() == ']') {
            store.keys.push_back({line.substr(1, line.size() - 2), {}});
            // current is taken again after each push_back, since growing the vector can move the
            // earlier keys.
            current = &store.keys.back();
            continue;
        }
        // A value line before any key line has no key to join and counts as broken.
        Value v;
        if (current && ParseValue(line, v))
            current->values.push_back(std::move(v));
        else if (store.state.firstBrokenLine == 0) {
            store.state.kind = RegistryStoreState::Kind::Damaged;
            store.state.firstBrokenLine = number;
        }
    }
    return store;
}

// Writes the header, then each key line and its values; a None value is written as hex like
// Binary, so it reads back as Binary. Key paths are not escaped; OpenKey refuses paths with line
// breaks so a key line cannot split.
std::string Serialise(const Store& store)
{
    std::string out = std::string(kHeader) + "\n";
    for (const Key& key : store.keys) {
        out += "[" + key.path + "]\n";
        for (const Value& v : key.values) {
            out += Quote(v.name) + "=";
            switch (v.type) {
            case RegistryDataType::String: out += Quote(v.text); break;
            case RegistryDataType::Integer: out += "dword:" + std::to_string(v.integer); break;
            case RegistryDataType::Binary:
            case RegistryDataType::None: {
                out += "hex:";
                char buf[4];
                for (size_t i = 0; i < v.binary.size(); ++i) {
                    // The byte is promoted to int and printed as two lowercase hex digits; buf
                    // holds both and the terminator.
                    std::snprintf(buf, sizeof buf, "%02x", v.binary[i]);
                    out += (i ? "," : "") + std::string(buf);
                }
                break;
            }
            }
            out += "\n";
        }
    }
    return out;
}

// An empty store carrying only the state; Update goes on with it for Missing and TooLarge, so the
// change is written into an empty store.
Store Unreadable(RegistryStoreState::Kind kind, const std::string& error, long long size)
{
    Store store;
    store.state.kind = kind;
    store.state.error = error;
    store.state.size = size;
    return store;
}

// The store as the file holds it now, in any encoding "CX.ini" may have
// (UTF-8, UTF-16 with its byte order mark, Windows-1252); a missing file is
// an empty store.
Store Load(const std::string& file)
{
    using Kind = RegistryStoreState::Kind;
    // stat follows links, so a link to a missing file also fails with ENOENT; lstat below tells
    // that case from a plain missing file.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        const int error = errno;
        // A link to a store that is not there (a shared one not reachable
        // now) is no new workstation's: writing there would replace the link.
        struct stat link {};
        if (error == ENOENT && ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Unreadable(Kind::Unreadable, "it is a link to a file that is not there", 0);
        // ENOTDIR (a path component is a file) also reads as missing.
        if (error == ENOENT || error == ENOTDIR)
            return Unreadable(Kind::Missing, std::string(), 0);
        errno = error;
        return Unreadable(Kind::Unreadable, std::strerror(errno), 0);
    }
    if (S_ISDIR(st.st_mode))
        return Unreadable(Kind::Unreadable, "it is a folder", 0);
    // Checked before reading, so an oversized file is never loaded; its size is still reported.
    if (st.st_size > kLargestStore)
        return Unreadable(Kind::TooLarge, std::string(), st.st_size);
    std::string bytes;
    if (!ReadWholeFile(file, bytes))
        return Unreadable(Kind::Unreadable, std::strerror(errno), st.st_size);
    // DecodeText yields one encoding from any of the accepted ones; size records the raw byte
    // count, not the decoded length.
    Store store = Parse(DecodeText(bytes));
    store.state.size = static_cast<long long>(bytes.size());
    return store;
}

// Splits on backslashes and keeps empty parts: "" gives {""}, and the <= condition gives "a\" two
// parts, "a" and "".
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// True when path names key or one of its ancestors.
bool IsPrefixOf(const std::string& path, const std::string& key)
{
    // The empty path is every key's ancestor; otherwise the match must end at a component
    // boundary, so "soft" is no prefix of "Software" but "software" is one of "Software\X".
    if (path.empty())
        return true;
    if (key.size() < path.size())
        return false;
    if (!SameText(key.substr(0, path.size()), path))
        return false;
    return key.size() == path.size() || key[path.size()] == '\\';
}

// A key exists when it or any stored descendant has a Key, so intermediate keys never written
// explicitly still exist.
bool Exists(const Store& store, const std::string& path)
{
    if (path.empty())
        return true;
    for (const Key& k : store.keys)
        if (IsPrefixOf(path, k.path))
            return true;
    return false;
}

// The path with each component spelt as the store already spells it.
std::string Spelling(const Store& store, const std::string& path)
{
    // Resolves one component at a time: store "Software\Abc", path "SOFTWARE\abc\New" gives
    // "Software", then "Software\Abc", then "Software\Abc\New", since no key matches the last
    // component.
    if (path.empty())
        return path;
    const std::vector<std::string> wanted = Components(path);
    std::string resolved;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const std::string candidate = resolved.empty() ? wanted[i] : resolved + "\\" + wanted[i];
        std::string found;
        for (const Key& k : store.keys) {
            if (IsPrefixOf(candidate, k.path)) {
                // The first matching key supplies the stored spelling of exactly candidate.size()
                // characters.
                found = k.path.substr(0, candidate.size());
                break;
            }
        }
        resolved = found.empty() ? candidate : found;
    }
    return resolved;
}

// Matches whole paths only, so an implicit ancestor is not found; the pointer goes stale when keys
// changes.
Key* FindKey(Store& store, const std::string& path)
{
    for (Key& k : store.keys)
        if (SameText(k.path, path))
            return &k;
    return nullptr;
}

// Reuses the non-const search, which only reads.
const Key* FindKey(const Store& store, const std::string& path)
{
    return FindKey(const_cast<Store&>(store), path);
}

// Makes the key and its ancestors explicit; true when something was added.
bool EnsureKey(Store& store, const std::string& path, std::string& spelt)
{
    // Adds a Key for each missing prefix, e.g. "A" and "A\B" for "A\B" in an empty store; the root
    // gives an empty spelt and adds nothing.
    spelt = Spelling(store, path);
    if (spelt.empty())
        return false;
    bool added = false;
    std::string prefix;
    for (const std::string& part : Components(spelt)) {
        prefix = prefix.empty() ? part : prefix + "\\" + part;
        if (!FindKey(store, prefix)) {
            store.keys.push_back({prefix, {}});
            added = true;
        }
    }
    return added;
}

// A null key (not stored) yields null, so callers treat the value as missing.
const Value* FindValue(const Key* key, const std::string& name)
{
    if (!key)
        return nullptr;
    for (const Value& v : key->values)
        if (SameText(v.name, name))
            return &v;
    return nullptr;
}

// A name without a slash lies in the current folder.
std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

// Searching from start+1 steps over the slash that opens each component: "/a/b" makes "/a" and
// then "/a/b"; EEXIST is accepted, and any other failure throws.
void MakeFolders(const std::string& folder)
{
    std::string prefix;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start + 1);
        if (end == std::string::npos)
            end = folder.size();
        prefix = folder.substr(0, end);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            throw vcl::LastOSError();
        start = end;
    }
}

// Runs change on the freshly read store under the store's lock and writes
// the result when change reports a difference. Throws vcl::EOSError and the
// like when the store cannot be locked or written.
template <typename Change>
bool Update(const std::string& file, Change change)
{
    MakeFolders(FolderOf(file));
    // Beside the file written: stores that are links to one shared file take turns there.
    const std::string lockPath = WrittenPathOf(file) + ".lock";
    // The lock file is never removed; the exclusive flock on it is what serialises writers.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw vcl::LastOSError();
    // Closing the only descriptor on every exit, throws included, releases the flock.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A signal interrupting the wait retries it rather than failing the write.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw vcl::LastOSError();
    // Loaded only after the lock is held, so a change made by another writer in between is never
    // overwritten.
    Store store = Load(file);
    using Kind = RegistryStoreState::Kind;
    // What cannot be read is never written over: the values it may hold
    // would be lost without a word.
    if (store.state.kind == Kind::Unreadable)
        throw vcl::ERegistryException("The settings file \"" + file + "\" cannot be read (" + store.state.error +
                                      ").");
    // A change reporting nothing new leaves the file untouched: no aside copy, no rewrite.
    if (!change(store))
        return false;
    // The rewrite holds only what could be parsed, so the old file is kept aside first; Missing
    // and Readable stores are overwritten directly.
    if (store.state.kind == Kind::Damaged || store.state.kind == Kind::TooLarge)
        KeepFileAside(file);
    WriteFileAtomically(file, Serialise(store));
    return true;
}

// A line break would end the "[path]" line in the written file.
bool ValidKeyPath(const std::string& path)
{
    for (const char c : path)
        if (c == '\n' || c == '\r')
            return false;
    return true;
}

// Carries the value's name in the message for writes that fail for reasons other than a registry
// error.
[[noreturn]] void SetDataFailed(const std::string& name)
{
    throw vcl::ERegistryException("Failed to set data for '" + name + "'");
}

[[noreturn]] void GetDataFailed(const std::string& name)
{
    throw vcl::ERegistryException("Failed to get data for '" + name + "'");
}

[[noreturn]] void InvalidType(const std::string& name)
{
    throw vcl::ERegistryException("Invalid data type for '" + name + "'");
}

// Strips leading and trailing backslashes only, e.g. "\\A\B\" becomes "A\B"; inner doubled ones
// stay.
std::string Normalise(const std::string& path)
{
    size_t b = 0, e = path.size();
    while (b < e && path[b] == '\\')
        ++b;
    while (e > b && path[e - 1] == '\\')
        --e;
    return path.substr(b, e - b);
}

// The key at keyPath, made (with its ancestors) when missing.
Key& KeyForWrite(Store& store, const std::string& keyPath)
{
    std::string spelt;
    EnsureKey(store, keyPath, spelt);
    if (Key* key = FindKey(store, spelt))
        return *key;
    // Values of the root itself.
    store.keys.insert(store.keys.begin(), Key{"", {}});
    // The reference is valid until keys next changes.
    return store.keys.front();
}

// Replaces a value of the same name, whatever its case, keeping the stored spelling, or appends
// it. Registry errors pass through with their own message; other library errors are reported
// through SetDataFailed.
void PutValue(const std::string& file, const std::string& keyPath, Value value)
{
    try {
        Update(file, [&](Store& store) {
            Key* key = &KeyForWrite(store, keyPath);
            for (Value& v : key->values) {
                if (SameText(v.name, value.name)) {
                    value.name = v.name; // keep the stored spelling
                    v = std::move(value);
                    return true;
                }
            }
            key->values.push_back(std::move(value));
            return true;
        });
    } catch (const vcl::ERegistryException&) {
        throw;
    } catch (const vcl::Exception&) {
        SetDataFailed(value.name);
    }
}

} // namespace

// Reads without the lock, so the state is that of the file at this moment.
RegistryStoreState InspectRegistryStore(const std::string& file)
{
    return Load(file).state;
}

std::string RegistryStoreAsideName(const std::string& file)
{
    return FreeAsideName(file);
}

// The hive alone picks the folder and file name; the folder follows the environment at each call.
std::string RegistryHiveFile(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? DataHomeDirectory() + "/Calyxa 3D/registry-machine.reg"
                                              : ConfigHomeDirectory() + "/Calyxa 3D/registry-user.reg";
}

// No key is open until OpenKey; current_ starts empty, the root.
Registry::Registry(RegistryHive root) : root_(root) {}

// root_ is set but ignored by File while explicitFile_ is non-empty.
Registry::Registry(std::string storeFile)
    : root_(RegistryHive::CurrentUser), explicitFile_(std::move(storeFile))
{
}

void Registry::SetRootKey(RegistryHive root)
{
    root_ = root;
    // The open path belonged to the previous hive's store.
    CloseKey();
}

std::string Registry::File() const
{
    return explicitFile_.empty() ? RegistryHiveFile(root_) : explicitFile_;
}

// Example with current_ "A": "B\" gives "A\B", "\C" gives "C", and "" gives "A".
std::string Registry::Absolute(const std::string& path) const
{
    if (!path.empty() && path[0] == '\\')
        return Normalise(path);
    const std::string rel = Normalise(path);
    if (current_.empty())
        return rel;
    return rel.empty() ? current_ : current_ + "\\" + rel;
}

bool Registry::OpenKey(const std::string& path, bool create)
{
    const std::string abs = Absolute(path);
    if (!ValidKeyPath(abs))
        return false;
    // OpenKeyReadOnly recomputes the same absolute path from path.
    if (!create)
        return OpenKeyReadOnly(path);
    std::string spelt = abs;
    try {
        // Only a value written is worth keeping a damaged store aside: an
        // opened key is left unmade there, as it reads as empty all the same.
        Update(File(), [&](Store& store) {
            using Kind = RegistryStoreState::Kind;
            // Opening alone does not make the key in a Damaged or TooLarge store, so the file is
            // neither kept aside nor rewritten; the spelling comes from what could be read.
            if (store.state.kind == Kind::Damaged || store.state.kind == Kind::TooLarge) {
                spelt = Spelling(store, abs);
                return false;
            }
            // EnsureKey's result decides the write, so opening an existing key writes nothing.
            return EnsureKey(store, abs, spelt);
        });
    } catch (const vcl::Exception&) {
        // A store we cannot write still opens: the key reads as what is
        // there (or nothing), and writes to it fail.
        spelt = Spelling(Load(File()), abs);
    }
    // After any library error (lock, write, unreadable store) the spelling comes from a fresh
    // read; an unreadable store reads as empty, so spelt stays abs. current_ is set whether or not
    // the key is stored.
    current_ = spelt;
    open_ = true;
    return true;
}

bool Registry::OpenKeyReadOnly(const std::string& path)
{
    const std::string abs = Absolute(path);
    const Store store = Load(File());
    // Fails when neither the key nor a descendant is stored, leaving the open key as it was.
    if (!Exists(store, abs))
        return false;
    current_ = Spelling(store, abs);
    open_ = true;
    return true;
}

void Registry::CloseKey()
{
    current_.clear();
    open_ = false;
}

bool Registry::KeyExists(const std::string& path) const
{
    return Exists(Load(File()), Absolute(path));
}

// Parsed values always have a type other than None, so None means no such value.
bool Registry::ValueExists(const std::string& name) const
{
    return GetDataType(name) != RegistryDataType::None;
}

// Only the key stored at current_ exactly is searched; an implicit key has no values.
RegistryDataType Registry::GetDataType(const std::string& name) const
{
    const Store store = Load(File());
    const Value* v = FindValue(FindKey(store, current_), name);
    return v ? v->type : RegistryDataType::None;
}

std::string Registry::ReadString(const std::string& name) const
{
    const Store store = Load(File());
    const Value* v = FindValue(FindKey(store, current_), name);
    // A missing value and an empty string both read as ""; ValueExists tells them apart.
    if (!v)
        return {};
    if (v->type != RegistryDataType::String)
        InvalidType(name);
    return v->text;
}

void Registry::WriteString(const std::string& name, const std::string& value)
{
    Value v;
    v.name = name;
    v.type = RegistryDataType::String;
    v.text = value;
    PutValue(File(), current_, std::move(v));
}

int Registry::ReadInteger(const std::string& name) const
{
    const Store store = Load(File());
    const Value* v = FindValue(FindKey(store, current_), name);
    // Unlike ReadString, a missing integer throws.
    if (!v)
        GetDataFailed(name);
    if (v->type != RegistryDataType::Integer)
        InvalidType(name);
    return v->integer;
}

void Registry::WriteInteger(const std::string& name, int value)
{
    Value v;
    v.name = name;
    v.type = RegistryDataType::Integer;
    v.integer = value;
    PutValue(File(), current_, std::move(v));
}

// A missing value gives an empty vector.
std::vector<std::uint8_t> Registry::ReadBinary(const std::string& name) const
{
    const Store store = Load(File());
    const Value* v = FindValue(FindKey(store, current_), name);
    if (!v)
        return {};
    if (v->type != RegistryDataType::Binary)
        InvalidType(name);
    return v->binary;
}

int Registry::ReadBinaryData(const std::string& name, void* buffer, int bufferSize) const
{
    const Store store = Load(File());
    const Value* v = FindValue(FindKey(store, current_), name);
    if (!v)
        return 0;
    const int size = static_cast<int>(v->binary.size());
    // The size is checked before copying, so a too-small buffer throws rather than being overrun
    // or truncated; a zero-byte value returns 0, as a missing one does.
    if (v->type != RegistryDataType::Binary || size > bufferSize)
        InvalidType(name);
    if (size > 0)
        std::memcpy(buffer, v->binary.data(), static_cast<size_t>(size));
    return size;
}

void Registry::WriteBinaryData(const std::string& name, const void* data, int size)
{
    // Rejected before the store is touched; size 0 with null data stores an empty binary value.
    if (size < 0 || (size > 0 && !data))
        SetDataFailed(name);
    Value v;
    v.name = name;
    v.type = RegistryDataType::Binary;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    v.binary.assign(bytes, bytes + size);
    PutValue(File(), current_, std::move(v));
}

TDateTime Registry::ReadDateTime(const std::string& name) const
{
    // Checked first, so a missing value reports "Failed to get data" rather than a wrong type from
    // ReadBinary's empty result.
    if (!ValueExists(name))
        GetDataFailed(name);
    const std::vector<std::uint8_t> bytes = ReadBinary(name);
    if (bytes.size() != sizeof(double))
        InvalidType(name);
    double value;
    // The bytes are taken in host byte order, as WriteDateTime stores them.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

void Registry::WriteDateTime(const std::string& name, TDateTime value)
{
    // Stores the raw bytes of value.
    WriteBinaryData(name, &value, sizeof value);
}

std::vector<std::string> Registry::GetValueNames() const
{
    const Store store = Load(File());
    std::vector<std::string> names;
    if (const Key* key = FindKey(store, current_))
        for (const Value& v : key->values)
            names.push_back(v.name);
    return names;
}

// For each stored key strictly below current_, takes the first component after it: with current_
// "A" and keys "A\B\C" and "A\D" this gives "B" and "D". A name already listed is not added again.
std::vector<std::string> Registry::GetKeyNames() const
{
    const Store store = Load(File());
    std::vector<std::string> names;
    for (const Key& k : store.keys) {
        // The root key and the open key itself are not sub-keys.
        if (k.path.empty() || !IsPrefixOf(current_, k.path) || k.path.size() == current_.size())
            continue;
        // Skips current_ and the backslash after it.
        const std::string rest = current_.empty() ? k.path : k.path.substr(current_.size() + 1);
        const std::string child = rest.substr(0, rest.find('\\'));
        if (!ContainsText(names, child))
            names.push_back(child);
    }
    return names;
}

void Registry::ReplaceStringValues(const std::vector<std::pair<std::string, std::string>>& values)
{
    StoreStringValues(values, true);
}

void Registry::WriteStringValues(const std::vector<std::pair<std::string, std::string>>& values)
{
    StoreStringValues(values, false);
}

// One Update, so every value lands in the same atomic write.
void Registry::StoreStringValues(const std::vector<std::pair<std::string, std::string>>& values, bool replaceAll)
{
    try {
        Update(File(), [&](Store& store) {
            Key& key = KeyForWrite(store, current_);
            // With an empty list, replacing clears the key.
            if (replaceAll)
                key.values.clear();
            for (const auto& [name, text] : values) {
                Value v;
                v.name = name;
                v.type = RegistryDataType::String;
                v.text = text;
                // A matching name is overwritten along with its spelling, unlike PutValue; a
                // repeated name in values leaves the later text.
                auto same = std::find_if(key.values.begin(), key.values.end(),
                                         [&](const Value& old) { return SameText(old.name, v.name); });
                if (same != key.values.end())
                    *same = std::move(v);
                else
                    key.values.push_back(std::move(v));
            }
            // Always reports a change, so the file is rewritten even when nothing differs.
            return true;
        });
    } catch (const vcl::ERegistryException&) {
        throw;
    } catch (const vcl::Exception&) {
        // The message names the first pair, or is empty for an empty list.
        SetDataFailed(values.empty() ? std::string() : values.front().first);
    }
}

bool Registry::DeleteValue(const std::string& name)
{
    try {
        // Library errors return false, as a missing value does.
        return Update(File(), [&](Store& store) {
            Key* key = FindKey(store, current_);
            if (!key)
                return false;
            for (auto it = key->values.begin(); it != key->values.end(); ++it) {
                if (SameText(it->name, name)) {
                    // Returns right after erasing, so the invalidated iterator is never advanced.
                    key->values.erase(it);
                    return true;
                }
            }
            return false;
        });
    } catch (const vcl::Exception&) {
        return false;
    }
}

bool Registry::DeleteKey(const std::string& path)
{
    const std::string abs = Absolute(path);
    // IsPrefixOf would match every key for the empty path.
    if (abs.empty())
        return false; // the root itself is not deleted
    try {
        return Update(File(), [&](Store& store) {
            // Removes the key and every stored descendant, matching without regard to case;
            // rebuilding into kept avoids erasing while iterating.
            const size_t before = store.keys.size();
            std::vector<Key> kept;
            for (Key& k : store.keys)
                if (!IsPrefixOf(abs, k.path))
                    kept.push_back(std::move(k));
            store.keys.swap(kept);
            // True only when some stored Key was removed.
            return store.keys.size() != before;
        });
    } catch (const vcl::Exception&) {
        return false;
    }
}

} // namespace platform

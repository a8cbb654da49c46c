/*
 * Reads and writes the libpq password file entries for a database server location. PartsOf lets
 * libpq parse the location into ServerParts, and EntryKeysOf turns those parts into the first four
 * colon-separated fields (host, port, database, user) of each entry. In those fields ':' and '\'
 * are escaped and a part left out becomes "*". KeptServerPassword scans the file line by line and
 * returns the fifth field of the first line whose key matches. StoreServerPassword writes the new
 * entries first, then keeps each old line whose key matches none of them, and replaces the file
 * atomically.
 */
#include "ServerPassword.h"

#include <cstdlib>
#include <optional>
#include <libpq-fe.h>
#include <vector>

#include "AtomicFile.h"
#include "Database.h"
#include "SpecialFolders.h"
#include "VclExceptions.h"

namespace platform {

namespace {

// The values of a location's connection parameters ("" for one it leaves out).
struct ServerParts {
    // Each member holds the value libpq's parser reports for the keyword of the same name; PartsOf
    // fills only these seven and leaves the rest of the options unread.
    std::string host, hostaddr, port, dbname, user, password, passfile;
};

// libpq's own parser reads the location, so its key/value and URI forms both work. The option
// array ends at a null keyword, and a null value becomes "". A location the parser refuses throws
// with its shown form, which never includes the password.
ServerParts PartsOf(const std::string& location)
{
    ServerParts parts;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
    // This runs before the null check, so the error text is released on both the failing and the
    // succeeding path.
    PQfreemem(error); // it may quote the password
    if (!options)
        throw vcl::Exception("The database setting " + Database::ShownLocation(location) + " cannot be read.");
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string key = o->keyword;
        const std::string value = o->val ? o->val : "";
        for (auto [name, field] : {std::pair{"host", &parts.host}, std::pair{"hostaddr", &parts.hostaddr},
                                   std::pair{"port", &parts.port}, std::pair{"dbname", &parts.dbname},
                                   std::pair{"user", &parts.user}, std::pair{"password", &parts.password},
                                   std::pair{"passfile", &parts.passfile}})
            if (key == name)
                *field = value;
    }
    // Freed only on the success path; the throw above happens before any array exists.
    PQconninfoFree(options);
    return parts;
}

// No trimming and no dropping of empty items: "a,,b" gives "a", "", "b", and "" gives one empty
// item, so callers always get at least one (ports.front() relies on it).
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    size_t from = 0;
    for (size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1)
        items.push_back(list.substr(from, comma - from));
    items.push_back(list.substr(from));
    return items;
}

// A field of the file, with ":" and "\" escaped.
std::string Escaped(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        // Example: "a:b\c" is written as "a\:b\\c".
        if (c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// A part left out of the location matches anything.
std::string Field(const std::string& value) { return value.empty() ? std::string("*") : Escaped(value); }

// The first four fields of a line as written ("" for a line without them).
std::string KeyOf(const std::string& line)
{
    // A backslash skips the character after it, so an escaped colon inside a field is not a
    // separator. For "h:5432:db:u:pw" the fourth colon is at index 11, giving "h:5432:db:u". Keys
    // are compared as written, "*" and escapes included.
    int colons = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == ':' && ++colons == 4)
            return line.substr(0, i);
    }
    return {};
}

// The first four fields of the entries kept for a location: one a host it
// names, with its port; libpq looks up a Unix socket of its default folder,
// and a location without a host, as "localhost".
std::vector<std::string> EntryKeysOf(const ServerParts& parts)
{
    // host takes precedence over hostaddr. Each comma-separated host gets its own key.
    std::vector<std::string> hosts = Split(!parts.host.empty() ? parts.host : parts.hostaddr);
    std::vector<std::string> ports = Split(parts.port);
    std::vector<std::string> keys;
    for (size_t i = 0; i < hosts.size(); ++i) {
        // Ports pair with hosts by index only when the counts agree; otherwise every host takes
        // the first port. An empty port list gives one "", which Field turns into "*".
        const std::string port = ports.size() == hosts.size() ? ports[i] : ports.front();
        const std::string tail = ":" + Field(port) + ":" + Field(parts.dbname) + ":" + Field(parts.user);
        keys.push_back(Field(hosts[i]) + tail);
        // Example: host "/run/pg", no port, database "db", user "u" gives the keys
        // "/run/pg:*:db:u" and "localhost:*:db:u".
        if (!hosts[i].empty() && (hosts[i][0] == '/' || hosts[i][0] == '@'))
            keys.push_back("localhost" + tail);
    }
    return keys;
}

// The fifth field of a line, its escapes undone.
std::string PasswordField(const std::string& line, size_t from)
{
    // Starts just past the key's closing colon and stops at the next unescaped colon or at the
    // line's end. A backslash yields the character after it, and a lone backslash at the very end
    // is kept as it is.
    std::string out;
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            out += line[++i];
            continue;
        }
        if (line[i] == ':')
            break;
        out += line[i];
    }
    return out;
}

} // namespace

// Locations that are not server locations give "" without being parsed, so PartsOf cannot throw
// for them here.
std::string ServerPasswordOf(const std::string& location)
{
    if (!Database::IsServerLocation(location))
        return {};
    return PartsOf(location).password;
}

std::optional<std::string> KeptServerPassword(const std::string& location)
{
    if (!Database::IsServerLocation(location))
        return std::nullopt;
    // Keys are built before the file is read, so a location libpq cannot parse throws instead of
    // returning none.
    const std::vector<std::string> keys = EntryKeysOf(PartsOf(location));
    std::string text;
    if (!ReadWholeFile(ServerPasswordFileOf(location), text))
        return std::nullopt;
    size_t from = 0;
    // A line ends at '\n', and trailing '\r's are dropped. The first matching line in file order
    // wins, so the entries StoreServerPassword puts at the top take precedence.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line with fewer than four unescaped colons gives an empty key and never matches.
        const std::string key = KeyOf(line);
        for (const std::string& wanted : keys)
            if (!key.empty() && key == wanted)
                return PasswordField(line, key.size() + 1);
    }
    return std::nullopt;
}

// This function has no IsServerLocation check, so it throws for a location libpq cannot parse. An
// empty $PGPASSFILE counts as unset.
std::string ServerPasswordFileOf(const std::string& location)
{
    const ServerParts parts = PartsOf(location);
    if (!parts.passfile.empty())
        return parts.passfile;
    const char* named = std::getenv("PGPASSFILE");
    if (named && *named)
        return named;
    return HomeDirectory() + "/.pgpass";
}

std::string StoreServerPassword(const std::string& location)
{
    const std::string shown = Database::ShownLocation(location);
    // A location that ShownLocation leaves unchanged is taken to carry no password and comes back
    // untouched.
    if (!Database::IsServerLocation(location) || shown == location)
        return location;
    const ServerParts parts = PartsOf(location);
    if (parts.password.empty())
        return shown;
    const std::string file = ServerPasswordFileOf(location);
    const std::vector<std::string> keys = EntryKeysOf(parts);
    std::string text;
    // New entries go first, one per key, so that lookups reach them before any older line.
    for (const std::string& key : keys)
        text += key + ":" + Escaped(parts.password) + "\n";
    std::string old;
    if (ReadWholeFile(file, old)) {
        size_t from = 0;
        while (from < old.size()) {
            size_t end = old.find('\n', from);
            // end takes in the '\n', so each old line is copied byte for byte, '\r' included.
            end = end == std::string::npos ? old.size() : end + 1;
            std::string line = old.substr(from, end - from);
            from = end;
            std::string bare = line;
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.pop_back();
            bool replaced = false;
            for (const std::string& key : keys)
                replaced = replaced || KeyOf(bare) == key;
            if (!replaced)
                text += line.empty() || line.back() == '\n' ? line : line + "\n";
        }
    }
    // A write failure is rethrown naming the file; the password never enters the message.
    try {
        WritePrivateFileAtomically(file, text);
    } catch (const vcl::Exception& e) {
        throw vcl::Exception("The password could not be kept in " + file + ".  " + e.Message());
    }
    return shown;
}

} // namespace platform

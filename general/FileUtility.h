#pragma once
// Folder searches with Windows wildcard masks, the ordered set that collects
// their hits, deleting what a search found, and the special folders.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/DateTime.h"

// File attribute bits as the searches use them. On Linux a name starting
// with "." is hidden, an entry that is neither a regular file nor a folder
// (device, socket, pipe) is a system entry, a regular file carries the
// archive bit, and an entry nobody may write is read-only.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x1FF;

// One entry found by a search. Ordered and compared by Path alone, byte for
// byte (case-sensitive), so a path is one key whatever the other fields.
struct SearchFileInfo {
    std::string Path;        // the searched folder joined with Name
    std::string Name;        // the entry's own name
    std::int64_t Size = 0;   // bytes (0 for a folder)
    platform::TDateTime TimeStamp = 0; // local last-write time

    SearchFileInfo() = default;
    // A lookup key: only the path is set.
    explicit SearchFileInfo(std::string path) : Path(std::move(path)) {}
    SearchFileInfo(std::string path, std::string name, std::int64_t size, platform::TDateTime timeStamp)
        : Path(std::move(path)), Name(std::move(name)), Size(size), TimeStamp(timeStamp) {}

    bool operator<(const SearchFileInfo& other) const { return Path < other.Path; }
};

using SearchFileInfoSet = std::set<SearchFileInfo>;

// The folder's path without a trailing "/" for a shell folder identifier
// (CSIDL_COMMON_APPDATA 0x23, CSIDL_LOCAL_APPDATA 0x1C, ...). Throws
// vcl::EOleError "Unspecified error" for an identifier without a folder.
std::string GetSpecialFolderPath(int nFolder);

// Adds to found every entry of folder (not recursive) whose name matches
// mask and whose attributes hold every bit of attributes; "." and ".." never.
// Ordinary files are always candidates; hidden, system and folder entries
// only when attributes holds their bits. An entry of the same path is
// replaced. A missing or unreadable folder adds nothing and reports nothing.
void FindFiles(SearchFileInfoSet& found, const std::string& folder, const std::string& mask, int attributes);
// FindFiles for each mask in order, into the same set.
void FindFilesMasks(SearchFileInfoSet& found, const std::string& folder, const std::vector<std::string>& masks,
                    int attributes);
// Deletes the file of each entry; failures (a folder, a file that cannot be
// removed) are ignored and the next entry is tried. The set is unchanged.
void DeleteFoundFiles(const SearchFileInfoSet& found);

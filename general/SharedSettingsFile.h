#pragma once
// Whether "CX.ini" can be read at all. A file that holds the settings amid
// junk, in UTF-16 or cut short is read for what it holds; only one from
// which no setting of section "Main" can be read (a folder in its place, a
// file emptied by a crash, garbage) is unreadable, and then the programs say
// so rather than take the workstation for a new one.
#include <string>
#include <vector>

// Why the settings file at path cannot be read, in plain words naming it
// ("The settings file … could not be read: it is a folder, not a file.");
// "" when it can be, and when there is none (a new workstation). A file that
// no longer holds settings this program read from it earlier (cut short by
// a writer that ended mid-write) counts as damaged too.
std::string SharedSettingsProblem(const std::string& path);

// The keys of section "Main" that this program last read from the file at
// path; a later read that finds some of them gone finds a damaged file.
// Noted by ReadSharedSettings; forgotten with an empty list.
void RememberSharedSettingKeys(const std::string& path, const std::vector<std::string>& keys);
// Those of them the file at path no longer holds while it still holds others
// (none for another path, and none when it holds no setting at all).
std::vector<std::string> SharedSettingKeysLost(const std::string& path);
// The settings keys of section "Main" the file at path holds.
std::vector<std::string> SharedSettingKeysIn(const std::string& path);

// What a file's metadata says of its content now (kind, size, change time,
// inode): a file rewritten or replaced has another stamp. "" when there is none.
std::string SharedSettingsStamp(const std::string& path);

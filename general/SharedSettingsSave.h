#pragma once
// The one writer of "CX.ini" for both programs' settings pages. A save
// reads the file as it is at that moment, with the same test the start uses,
// and changes only what the person changed there: another program may have
// saved other settings meanwhile. A file that cannot be read is never written
// over: it is kept aside under a name of its own, and the settings the
// program works with are written in its place, with the person's changes
// over them. A read-only file is never replaced.
#include <string>
#include <utility>
#include <vector>

struct SharedSettings;

// Keys of section "Main" and their values as written.
using SharedSettingValues = std::vector<std::pair<std::string, std::string>>;

// The settings a program works with, as values to write: the data path and
// the database when set, the ID format and the automatic numbering.
SharedSettingValues SharedSettingValuesOf(const SharedSettings& settings);

// The settings this program last read from a "CX.ini" it could read
// (ReadSharedSettings notes them): what a file found damaged is written anew
// from when the caller has none of its own. Empty until one was read; set
// empty, the program counts as having read none (and the keys read are
// forgotten too).
void RememberSharedSettingsRead(const SharedSettingValues& values);
const SharedSettingValues& SharedSettingsLastRead();

// Why a save cannot write the file at path at all, in words that end a
// sentence ("it is a link to a file that is not there", "the file is
// read-only", what the file system says of an immutable file); "" when it
// can (also when there is none).
std::string SharedSettingsRefusal(const std::string& path);

// What a save did.
struct SharedSettingsSaved {
    bool written = false; // the file was written
    std::string notice;   // what the person is to be told: a damaged file was kept aside ("" when none was)
};

// Writes changes onto "CX.ini" as it is now, in one write (none when there
// are no changes); a missing file is made with the changes alone. When the
// file cannot be read, it is kept aside and written anew from inUse (the
// settings the program works with; when empty, those it last read) with the
// changes over them; the notice then names the damaged file, where it is kept
// and the file written anew. A file that lost settings read from it earlier
// (cut short) is kept aside too, and keeps what it still holds: only what it
// lost is written back from inUse. inUse counts only when this program has
// read settings from the file since it started (SharedSettingsLastRead):
// otherwise it holds defaults, never written as a practice's. Throws vcl::EIniFileException "Unable to write
// to <path> (<why>)." when nothing could be written (also when the file
// cannot be read and no settings in use are known, and when another program
// holds the folder's lock longer than SettingsFolderLockWaitMs); the file is
// then as it was.
SharedSettingsSaved SaveSharedSettings(const SharedSettingValues& changes, const SharedSettingValues& inUse);

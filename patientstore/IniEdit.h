#pragma once
// Several changes to an INI file as one: they are made on a copy beside the
// file, which then takes its place, so a failure part-way (full disk, a value
// the file cannot hold) leaves the file as it was.
#include <functional>
#include <string>

namespace platform {
class IniFile;
}

// text as one INI value: line breaks (which would end the value, and which the
// file refuses) become blanks. For texts people type, such as names.
std::string OneIniLine(std::string text);

// The edit is made on the file as it is while its folder's lock is held (as
// every change of a patient folder holds it), and the new file is synced and
// in place before the lock goes. Throws vcl::EIniFileException "Unable to
// write to <path>" on failure, EPatientFolderBusy (or vcl::EOSError with
// EBUSY) when another program's change of the folder does not end in time.
// A file the edit leaves byte for byte as it was is not written.
void EditIniFileAtomically(const std::string& path, const std::function<void(platform::IniFile&)>& edit);

// The bytes an INI file gets from edit, all its changes made in memory so
// that the file is written once, with the same bytes one write after the
// other would give. before: the file's bytes, existed: whether there was
// one. False when there is nothing to write: the file stays byte for byte
// as it is, or there was none and the edit made none. path names the file
// in the edit's errors.
bool EditedIniBytes(const std::string& path, const std::string& before, bool existed,
                    const std::function<void(platform::IniFile&)>& edit, std::string& after);

#pragma once
// The old table file's header trick: raising the next auto-increment value
// of a keyed table file, for a table whose key clashes after a crash.
#include <string>

// Adds 10 to the next auto-increment value (little-endian int32 at 0x49) of
// a keyed table file with a 2048-byte header (bytes 2-5 = 00 08 00 02).
// A header of another form is left alone and false returned without a
// message; a failed seek or short write shows the "Cannot fix the database"
// box and returns false. A file that cannot be opened throws
// vcl::EFOpenError.
bool BumpParadoxAutoIncrement(const std::string& tableFile);

// The box shown when the database cannot be repaired while in use.
extern const char* const DatabaseInUseMessage;

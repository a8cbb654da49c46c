#pragma once
// A database server's password is never kept in a file others can read: it
// goes into the password file that libpq reads by itself (the location's
// "passfile", else the file $PGPASSFILE names, else ~/.pgpass), which only
// its user may read, and the settings keep the location without it.
#include <optional>
#include <string>

namespace platform {

// The password file libpq reads for a server location.
std::string ServerPasswordFileOf(const std::string& location);

// The password a server location carries in itself ("" when none).
std::string ServerPasswordOf(const std::string& location);

// The password the password file keeps for the location's hosts, port,
// database and user (the entry StoreServerPassword writes); none when the
// file keeps none for them.
std::optional<std::string> KeptServerPassword(const std::string& location);

// Stores the password of a server location in its password file, as the
// first entry for the hosts, port, database and user that the location names
// (a part it leaves out matches whatever libpq takes for it); an entry for
// the same four is replaced, every other line kept. Returns the location
// without its password (Database::ShownLocation). A location without a
// password is returned as it is and nothing is written. Throws vcl::Exception
// naming the file and the reason when it cannot be written; the file is then
// as it was.
std::string StoreServerPassword(const std::string& location);

} // namespace platform

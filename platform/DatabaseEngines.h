#pragma once
// The two engines behind platform::Database (internal to the layer).
#include <memory>
#include <string>

namespace platform {

class Database;

// A SQLite file; made (with its folder's existing parent) when missing.
std::unique_ptr<Database> OpenSqliteDatabase(const std::string& file);
// A PostgreSQL server by connection URI.
std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri);

// An engine's message about location with the location as shown
// (Database::ShownLocation); empty when the message holds its password in
// some other form.
std::string WithoutPasswordOf(std::string message, const std::string& location);

} // namespace platform

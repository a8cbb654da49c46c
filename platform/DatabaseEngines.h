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

} // namespace platform

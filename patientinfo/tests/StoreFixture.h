/*
 * Fixture that runs each store test once for each database engine. SetUp picks the connection
 * setting: a new database on the shared PostgreSQL server, or a "db/" folder under a temporary
 * folder. Open and Raw then hand back the store, or the bare engine, on that setting, so both need
 * SetUp to have run first. Column flattens one column of a query result into strings.
 * INSTANTIATE_ON_BOTH_ENGINES runs a suite with both engines and names each case with EngineName.
 */
#pragma once
// The store's tests run on both engines: a SQLite database folder, or a
// fresh database on the private PostgreSQL server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "patientinfo/PatientDatabase.h"
#include "platform/tests/PostgresServerEnvironment.h"
#include "platform/tests/TempFolder.h"

class StoreTest : public ::testing::TestWithParam<platform::DatabaseEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == platform::DatabaseEngine::PostgreSQL) {
            REQUIRE_POSTGRES_SERVER();
            setting_ = PostgresServer::Shared().NewDatabase();
        } else {
            setting_ = folder_.Root() + "/db/";
        }
    }

    std::unique_ptr<PatientDatabase> Open() { return PatientDatabase::Open(setting_); }
    // The bare engine, without the store's schema.
    std::unique_ptr<platform::Database> Raw()
    {
        if (GetParam() == platform::DatabaseEngine::PostgreSQL)
            return platform::Database::Open(setting_);
        ::mkdir((folder_.Root() + "/db").c_str(), 0777);
        return platform::Database::Open(PatientDatabase::DatabaseFileOf(setting_));
    }

    // The fixture builds folder_ before SetUp runs, so SetUp can read its Root.
    TempFolder folder_{"/tmp", "vld-store-"};
    std::string setting_;
};

// One column of a result, row by row, as text.
inline std::vector<std::string> Column(const platform::DbResult& r, const std::string& column)
{
    std::vector<std::string> values;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        values.push_back(r.Value(i, column).AsString());
    return values;
}

inline std::string EngineName(const ::testing::TestParamInfo<platform::DatabaseEngine>& info)
{
    // Any value other than SQLite is named PostgreSQL. The names become part of each test's gtest
    // name.
    return info.param == platform::DatabaseEngine::SQLite ? "SQLite" : "PostgreSQL";
}

#define INSTANTIATE_ON_BOTH_ENGINES(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                  \
                             ::testing::Values(platform::DatabaseEngine::SQLite,                             \
                                               platform::DatabaseEngine::PostgreSQL),                        \
                             EngineName)

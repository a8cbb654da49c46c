#pragma once
// One private PostgreSQL server for a whole test program (see PostgresServer.h).
#include <gtest/gtest.h>

#include "platform/tests/PostgresServer.h"

class PostgresServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PostgresServer::Instance() = new PostgresServer; }
    void TearDown() override
    {
        delete PostgresServer::Instance();
        PostgresServer::Instance() = nullptr;
    }
};

// Skips the running test when no server could be started.
#define REQUIRE_POSTGRES_SERVER()                                                           \
    do {                                                                                    \
        if (!PostgresServer::Instance() || !PostgresServer::Instance()->Running())          \
            GTEST_SKIP() << "PostgreSQL server binaries are not available";                 \
    } while (0)

#pragma once
// One private PostgreSQL server for a whole test program (see PostgresServer.h),
// started by the first test that needs it and stopped at the end.
#include <gtest/gtest.h>

#include "platform/tests/PostgresServer.h"

class PostgresServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PostgresServer::StopShared(); }
};

// Skips the running test when no server could be started.
#define REQUIRE_POSTGRES_SERVER()                                                           \
    do {                                                                                    \
        if (!PostgresServer::Shared().Running())                                            \
            GTEST_SKIP() << "PostgreSQL server binaries are not available";                 \
    } while (0)

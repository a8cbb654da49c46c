#include "platform/tests/IsolatedHome.h"
#include "platform/tests/PostgresServer.h"

static ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);
static ::testing::Environment* const postgresServer =
    ::testing::AddGlobalTestEnvironment(new PostgresServerEnvironment);

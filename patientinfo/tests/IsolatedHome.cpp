/*
 * Registers two global gtest environments for every test in this program: an isolated home and a
 * PostgreSQL server.
 */
#include "platform/tests/IsolatedHome.h"
#include "platform/tests/PostgresServerEnvironment.h"

// Static initialisers in one file run in order, so gtest sets up the home before the server and
// tears them down in reverse.
static ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);
static ::testing::Environment* const postgresServer =
    ::testing::AddGlobalTestEnvironment(new PostgresServerEnvironment);

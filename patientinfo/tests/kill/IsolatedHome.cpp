#include "platform/tests/IsolatedHome.h"

// The kill tests run vld and the child commands in a home of their own.
static ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);

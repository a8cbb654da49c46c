/*
 * Registers an IsolatedHomeEnvironment as a global googletest environment at program start.
 */
#include "platform/tests/IsolatedHome.h"

static ::testing::Environment* const isolatedHome =
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);

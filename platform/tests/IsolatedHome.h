#pragma once
// Every test program runs with HOME and the XDG folders inside a temporary
// folder, so no test reads or writes the settings of whoever runs it. Tests
// that need a home of their own still make a TestHome inside that one.
#include <gtest/gtest.h>

#include <memory>

#include "TestHome.h"

class IsolatedHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { home_ = std::make_unique<TestHome>(); }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TestHome> home_;
};

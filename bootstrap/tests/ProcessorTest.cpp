/*
 * Checks that ArchitectureOfMachine maps uname-style machine names exactly and case-sensitively:
 * x86_64 to X64, i386 to i686 to X86, ia64 to Itanium, and anything else, i786 and X86_64
 * included, to Unknown. It also checks that NativeMachine returns a non-empty name here.
 */
#include "Processor.h"

#include <gtest/gtest.h>

#include <utility>

using waypost::ProcessorArchitecture;

TEST(Processor, MachineNamesMapToArchitectures)
{
    const std::pair<const char*, ProcessorArchitecture> cases[] = {
        {"x86_64", ProcessorArchitecture::X64},     {"i386", ProcessorArchitecture::X86},
        {"i486", ProcessorArchitecture::X86},       {"i586", ProcessorArchitecture::X86},
        {"i686", ProcessorArchitecture::X86},       {"ia64", ProcessorArchitecture::Itanium},
        {"aarch64", ProcessorArchitecture::Unknown}, {"armv7l", ProcessorArchitecture::Unknown},
        {"i786", ProcessorArchitecture::Unknown},   {"X86_64", ProcessorArchitecture::Unknown},
        {"", ProcessorArchitecture::Unknown},
    };
    for (const auto& [machine, architecture] : cases)
        EXPECT_EQ(waypost::ArchitectureOfMachine(machine), architecture) << machine;
    std::string machine;
    int error = 0;
    EXPECT_TRUE(waypost::NativeMachine(machine, error));
    EXPECT_FALSE(machine.empty());
}


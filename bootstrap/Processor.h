#pragma once
// Which installer suits the machine: the processor architecture of the
// running kernel, as uname names it ("setarch i686" makes a 64-bit machine
// answer as a 32-bit one).
#include <string>

namespace waypost {

// The classic architecture numbers.
enum class ProcessorArchitecture : int { X86 = 0, Itanium = 6, X64 = 9, Unknown = 0xFFFF };

// "x86_64" is X64; "i386" to "i686" X86; "ia64" Itanium; anything else Unknown.
ProcessorArchitecture ArchitectureOfMachine(const std::string& machine);

// The machine name of the running kernel; false with error set when uname fails.
bool NativeMachine(std::string& machine, int& error);

} // namespace waypost

// Any byte string given to the STL check ends in a verdict, never a crash.
#include <string>

#include "FuzzInput.h"
#include "STLFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile input(data, size);
    std::string message;
    CheckSTLFile(input.Path(), &message);
    return 0;
}

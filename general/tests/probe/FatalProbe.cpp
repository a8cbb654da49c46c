// Runs one action that hits an operating-system fault, with the work
// directory given as the first argument registered. The handler frame must
// show the fatal box, delete the directory and end the process with code 0.
#include <cstdio>
#include <stdexcept>

#include "HandlerFrame.h"
#include "platform/WorkDirectories.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        platform::RegisterWorkDirectory(argv[1]);
    zelutil::RunAction([] {
        throw vcl::EExternal("Access violation at address 00000000.  Read of address 00000000.");
    });
    std::puts("the action returned");
    return 3;
}

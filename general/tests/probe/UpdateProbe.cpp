// Runs the update check and the product messages with the update library
// that lies beside this program, and prints what the check answered.
#include <cstdio>

#include "Cx3dtavrimo.h"

int main()
{
    std::printf("%s\n", CheckForUpdates() ? "started" : "not started");
    ShowSystemMessages(nullptr);
    return 0;
}

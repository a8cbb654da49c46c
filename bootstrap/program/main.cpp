// waypost: stages the installer files named in "SFXManifest.txt" beside it
// and starts the installer for this machine with its own arguments.
#include "Waypost.h"

int main(int argc, char** argv)
{
    return waypost::RunWaypost(std::vector<std::string>(argv + 1, argv + argc));
}

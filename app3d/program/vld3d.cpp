// VLD3D, the 3D model program: everything happens in the library.
#include "Vld3dStartup.h"

int main(int argc, char** argv)
{
    return RunVld3d(argc, argv);
}

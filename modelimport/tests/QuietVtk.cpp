// VTK's output window stays quiet here as in the 3D library's tests: the
// readers' complaints about the broken files they are fed are expected.
#include "common/tests/QuietVtk.cpp"

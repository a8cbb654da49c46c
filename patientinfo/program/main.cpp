// vld: the patient information program.
#include "patientinfo/VldStartup.h"

int main(int argc, char** argv) { return RunVld(argc, argv); }

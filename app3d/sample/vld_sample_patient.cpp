// vld_sample_patient DATA_PATH [ID] [--configure]
// Makes a sample patient of generated dental arches in DATA_PATH/ID (default
// ID "000123") and prints its directory; with --configure the settings then
// point the programs at DATA_PATH.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app3d/SamplePatient.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    bool configure = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--configure") == 0)
            configure = true;
        else
            args.push_back(argv[i]);
    }
    if (args.empty() || args.size() > 2) {
        std::cerr << "usage: vld_sample_patient DATA_PATH [ID] [--configure]\n";
        return 2;
    }
    try {
        const std::string directory = MakeSamplePatient(args[0], args.size() > 1 ? args[1] : "000123");
        if (configure)
            ConfigureSampleDataPath(args[0]);
        std::cout << directory << "\n";
    } catch (const std::exception& e) {
        std::cerr << "vld_sample_patient: " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "vld_sample_patient: the sample patient could not be written\n";
        return 1;
    }
    return 0;
}

// vld_sample_record PATIENT_FOLDER
// Enters the patient of a patient folder (the sample patient) into vld's
// patient list: a record from its "File.INI" in the database of "CX.ini",
// which is made in the data folder when "CX.ini" names none. Prints the
// database setting (a server's without its password).
#include <exception>
#include <iostream>

#include <QCoreApplication>

#include "patientinfo/PatientFolderRecord.h"
#include "platform/Database.h"
#include "platform/VclExceptions.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: vld_sample_record PATIENT_FOLDER\n";
        return 2;
    }
    try {
        std::cout << platform::Database::ShownLocation(AddPatientFolderRecord(argv[1])) << "\n";
    } catch (const vcl::Exception& e) {
        std::cerr << "vld_sample_record: " << e.Message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "vld_sample_record: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

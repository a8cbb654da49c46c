/*
 * Builds the two messages about a vanished patient folder, inserting the folder path as given,
 * unquoted.
 */
#include "PatientFolderGone.h"

std::string PatientFolderGoneText(const std::string& folder)
{
    return "The patient folder " + folder +
           " no longer exists.  The patient was deleted or its ID was changed in the patient information program.";
}

// Same reasons as the gone text; only the opening clause differs.
std::string PatientFolderWentText(const std::string& folder)
{
    return "The patient folder " + folder +
           " went while the series was being moved.  The patient was deleted or its ID was changed in the patient "
           "information program.";
}
